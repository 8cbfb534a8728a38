/*
 * Registers the discovery datagram handlers. Search requests get one answer per name the device
 * goes by, unless that PC already confirmed the name for the same sequence; confirmations are
 * stored in one SearchMemory that the search and confirmation handlers share through a shared
 * pointer. Status requests are answered only when sent directly and not while the device restarts,
 * administrative status only when the request names the device, ignoring case. Each answer starts
 * with the header from answer_of and copies a record or fields after it.
 */
#include "discovery_handlers.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_records.h"
#include "discovery_wire.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/ipv4.h"
#include "search_memory.h"

namespace kvt::devsim {
namespace discovery {
namespace {

constexpr size_t kMaxNameLength = 16;
constexpr size_t kLongNameFieldSize = 33;

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    // Sizes are compared first, so strncasecmp never reads past the shorter text.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The names under which the device answers a search.
std::vector<std::string> search_names(const Device& device) {
    // The announced name comes first; an empty announce_also adds no second name.
    std::vector<std::string> names{announced_name(device)};
    if (!device.config().announce_also.empty()) names.push_back(device.config().announce_also);
    return names;
}

SearchMemory::Pc pc_of(const Datagram& datagram) {
    return {datagram.sender_net, datagram.sender_port};
}

// The PC address a search answer names: the one the request came from. Some
// network stacks report 0.0.0.0 as the source of a broadcast sent from a
// socket bound to the wildcard address; such a PC is on this machine.
uint32_t answered_pc(const Datagram& datagram) {
    // Parsed once, on the first call.
    static const uint32_t loopback = *parse_ipv4("127.0.0.1");
    return datagram.sender_net != 0 ? datagram.sender_net : loopback;
}

std::array<uint8_t, kSearchAnswerSize> search_answer(uint16_t sequence, uint32_t pc_net,
                                                     std::string_view name, std::string_view long_name) {
    // The name field runs from 10 to 26 and the long name from 27 to 59, filling the 60 bytes.
    auto answer = answer_of<kSearchAnswerSize>(kSearchAnswer);
    put_u16(answer, 4, sequence);
    std::memcpy(answer.data() + 6, &pc_net, sizeof pc_net);
    put_text(answer, 10, kNameFieldSize, name);
    put_text(answer, 27, kLongNameFieldSize, long_name);
    return answer;
}

void answer_search(SearchMemory& memory, Device& device, const Datagram& datagram, DatagramOut& out) {
    // Requests shorter than 6 bytes get no answer; the sequence sits at bytes 4 and 5.
    if (datagram.bytes.size() < kSearchRequestSize) return;
    const uint16_t sequence = get_u16(datagram.bytes, 4);
    for (const std::string& name : search_names(device)) {
        // Each unconfirmed name gets its own datagram; a new sequence from the same PC gets
        // answers for every name again.
        if (memory.confirmed(device, pc_of(datagram), sequence, name)) continue;
        out.reply(search_answer(sequence, answered_pc(datagram), name, device.long_name()));
    }
}

void take_confirmation(SearchMemory& memory, Device& device, const Datagram& datagram) {
    // Only a 23-byte datagram counts: 4 header bytes, the sequence, and a 17-byte name field read
    // up to 16 characters.
    if (datagram.bytes.size() != kSearchConfirmationSize) return;
    const uint16_t sequence = get_u16(datagram.bytes, 4);
    const std::string_view confirmed = get_text(datagram.bytes, 6, kMaxNameLength);
    for (const std::string& name : search_names(device)) {
        // Unlike the administrative request, case matters here.
        if (name == confirmed) memory.confirm(device, pc_of(datagram), sequence, name);
    }
}

void answer_status(Device& device, DatagramOut& out) {
    if (device.restart().away()) return;  // restarting: nobody answers
    auto answer = answer_of<kStatusAnswerSize>(kStatusAnswer);
    const auto record = status_record(device);
    // The 4-byte header plus the 200-byte record fill the 204-byte answer.
    std::copy(record.begin(), record.end(), answer.begin() + 4);
    out.reply(answer);
}

void answer_admin_status(Device& device, const Datagram& datagram, DatagramOut& out) {
    if (datagram.bytes.size() < kAdminStatusRequestSize) return;
    if (!same_name_ignoring_case(get_text(datagram.bytes, 4, kMaxNameLength), announced_name(device))) return;
    auto answer = answer_of<kAdminStatusAnswerSize>(kAdminStatusAnswer);
    const auto record = admin_record(device);
    // The record fills bytes 10 to 180; bytes 4 to 9 stay zero.
    std::copy(record.begin(), record.end(), answer.begin() + 10);
    out.reply(answer);
}

}  // namespace
}  // namespace discovery

void add_discovery_handlers(Dispatcher& dispatcher) {
    using namespace discovery;
    // One memory per dispatcher, shared by both search types and the confirmation; entries are
    // keyed by device, so all devices share it.
    auto memory = std::make_shared<SearchMemory>();
    const auto search = [memory](Device& device, const Datagram& datagram, DatagramOut& out) {
        answer_search(*memory, device, datagram, out);
    };
    dispatcher.on_datagram(kSearchConfirmedToDevice, search);
    dispatcher.on_datagram(kSearchConfirmedByBroadcast, search);
    dispatcher.on_datagram(kSearchConfirmation,
                           [memory](Device& device, const Datagram& datagram, DatagramOut&) {
                               take_confirmation(*memory, device, datagram);
                           });
    // A status request is addressed to one device. The broadcast listener also
    // takes datagrams to local addresses that no device has; those get no answer.
    dispatcher.on_datagram(kStatusRequest, [](Device& device, const Datagram& datagram, DatagramOut& out) {
        if (!datagram.broadcast) answer_status(device, out);
    });
    dispatcher.on_datagram(kAdminStatusRequest,
                           [](Device& device, const Datagram& datagram, DatagramOut& out) {
                               answer_admin_status(device, datagram, out);
                           });
}

}  // namespace kvt::devsim
