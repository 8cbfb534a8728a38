#include "admin_answer.h"

#include <strings.h>

#include <cstring>

#include "../discovery/device_records.h"
#include "../discovery/discovery_wire.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/ipv4.h"

namespace kvt::devsim::admin {
namespace {

// An address of the documentation range, never one of the PC's.
const uint32_t kForeignPc = *parse_ipv4("192.0.2.1");
// Some network stacks report 0.0.0.0 as the source of a broadcast sent from
// a socket bound to the wildcard address; such a PC is on this machine.
const uint32_t kLoopback = *parse_ipv4("127.0.0.1");

}  // namespace

bool addressed_to(const Device& device, std::span<const uint8_t> request, size_t at) {
    const std::string_view name = discovery::get_text(request, at, kMaxName);
    const std::string& own = discovery::announced_name(device);
    return name.size() == own.size() && strncasecmp(name.data(), own.data(), name.size()) == 0;
}

AnswerTo answer_to(const AdminDatagrams& control, const Device& device, const Datagram& request,
                   uint16_t sequence) {
    const AdminFaults faults = control.faults(device);
    AnswerTo to;
    to.pc_net = faults.foreign_pc ? kForeignPc : request.sender_net != 0 ? request.sender_net : kLoopback;
    to.sequence = faults.wrong_sequence ? static_cast<uint16_t>(sequence + 1) : sequence;
    return to;
}

std::vector<uint8_t> admin_answer(uint16_t type, size_t size) {
    std::vector<uint8_t> answer(size, 0);
    answer[0] = 0x23;
    answer[1] = 0x14;
    discovery::put_u16(answer, 2, type);
    return answer;
}

void put_address(std::span<uint8_t> answer, size_t at, uint32_t address_net) {
    std::memcpy(answer.data() + at, &address_net, sizeof address_net);
}

}  // namespace kvt::devsim::admin
