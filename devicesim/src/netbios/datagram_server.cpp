/*
 * Runs the NetBIOS datagram loops of the simulated devices: each loop blocks in receive_datagram
 * until a datagram arrives or the stop signal fires, then dispatches on the datagram's first byte.
 * A device's own loop answers status and cancel datagrams itself, subject to the fault knobs
 * checked by answers_datagrams, and hands searches and search acknowledgements to the shared
 * SearchAnswers. The group loop only passes searches on, once per member station. Fault knobs are
 * read afresh for each datagram, and status decoys are used up by a get, decrement, set on the
 * device's knobs.
 */
#include "datagram_server.h"

#include <string>

#include "datagram_answers.h"

namespace kvt::devsim::netbios {
namespace {

constexpr uint16_t kMaxDatagram = 512;
constexpr uint32_t kRetryPauseMs = 200;

struct Received {
    std::vector<uint8_t> bytes;
    Name sender{};
};

// Waits for the next datagram to `number`; false once the simulator stops.
bool receive_datagram(uint8_t lana, uint8_t number, const ServiceContext& context, Received& received,
                      Ready& ready) {
    // Restored to full size on each call, because the previous datagram shrank the buffer to its
    // own length while the NCB below is told it may fill kMaxDatagram bytes.
    received.bytes.assign(kMaxDatagram, 0);
    for (;;) {
        NCB ncb{};
        ncb.ncb_command = NCBDGRECV;
        ncb.ncb_lana_num = lana;
        ncb.ncb_num = number;
        ncb.ncb_buffer = received.bytes.data();
        ncb.ncb_length = kMaxDatagram;
        const uint8_t code = run_until(ncb, [&] { return context.stop.triggered(); }, [&] { ready.now(); });
        // Stop is checked again after the call, so a receive ended by stopping is never handled as
        // a datagram, whatever code it returned.
        if (context.stop.triggered()) return false;
        // NRC_INCOMP means the datagram was longer than the buffer: its first kMaxDatagram bytes
        // are kept and handled like a whole datagram.
        if (code == NRC_GOODRET || code == NRC_INCOMP) {
            // ncb_length now holds the count of bytes received, and ncb_callname holds the
            // sender's NCBNAMSZ-byte name, which the answer goes back to.
            received.bytes.resize(ncb.ncb_length);
            std::copy(ncb.ncb_callname, ncb.ncb_callname + NCBNAMSZ, received.sender.begin());
            return true;
        }
        // Any other return code is logged and the receive is retried after kRetryPauseMs, or given
        // up if stop fires during the pause.
        if (context.log) context.log("NetBIOS datagram receive: return code " + std::to_string(code));
        if (!context.stop.wait_ms(kRetryPauseMs)) return false;
    }
}

// The device's datagram faults: silent, or late (false: stopping meanwhile).
bool answers_datagrams(Device& device, StopSignal& stop) {
    const FaultKnobs knobs = device.faults().get();
    // A device marked away by its restart state answers nothing, just as with drop_datagrams.
    if (knobs.drop_datagrams || device.restart().away()) return false;
    // With a delay set, the answer goes out only after the wait, and not at all if stopping cuts
    // the wait short.
    return knobs.datagram_delay_ms == 0 || stop.wait_ms(knobs.datagram_delay_ms);
}

void answer(Station& station, const Name& to, std::span<const uint8_t> bytes) {
    send_datagram(station.lana(), station.number(), to, bytes);
}

// Takes one status decoy of the device's knobs; true when there was one.
bool take_decoy(Device& device) {
    FaultKnobs knobs = device.faults().get();
    if (knobs.netbios.status_decoys == 0) return false;
    --knobs.netbios.status_decoys;
    device.faults().set(knobs);
    return true;
}

}  // namespace

void serve_device_datagrams(Station& station, const std::vector<Station*>& neighbours, SearchAnswers& searches,
                            const ServiceContext& context, Ready& ready) {
    Received received;
    while (receive_datagram(station.lana(), station.number(), context, received, ready)) {
        // An empty datagram has no type byte to switch on, so it is skipped without an answer.
        if (received.bytes.empty()) continue;
        Device& device = station.device();
        switch (received.bytes[0]) {
            case kStatusDatagram:
                if (!answers_datagrams(device, context.stop)) break;
                // A decoy sends the first neighbour's own status from the neighbour's station
                // before this device's real answer; with no neighbours the decoy count is left
                // untouched, because the check short-circuits.
                if (!neighbours.empty() && take_decoy(device)) {
                    Station& other = *neighbours.front();
                    answer(other, received.sender, status_answer(other.device()));
                }
                answer(station, received.sender, status_answer(device));
                break;
            case kCancelDatagram: {
                // Sessions end even when the answer is dropped or delayed; the answer is 0 if any
                // session ended, otherwise kCancelNoSession.
                const bool ended = station.end_sessions_with(received.sender);
                if (answers_datagrams(device, context.stop))
                    answer(station, received.sender, cancel_answer(ended ? 0 : kCancelNoSession));
                break;
            }
            case kSearchDatagram:
                // Search answers are timed by SearchAnswers using the delay knob, so
                // drop_datagrams and the restart state are not checked here.
                searches.answer(station, received.sender, device.faults().get().datagram_delay_ms);
                break;
            case kSearchAckDatagram:
                searches.acknowledged(station, received.sender);
                break;
            default:
                break;  // not a datagram of the devices: no answer
        }
    }
}

void serve_group_datagrams(uint8_t lana, uint8_t group_number, const std::vector<Station*>& members,
                           SearchAnswers& searches, const ServiceContext& context, Ready& ready) {
    Received received;
    while (receive_datagram(lana, group_number, context, received, ready)) {
        // Only searches count on the group name; every member answers each one, each with its own
        // delay knob.
        if (received.bytes.empty() || received.bytes[0] != kSearchDatagram) continue;
        for (Station* station : members) {
            searches.answer(*station, received.sender, station->device().faults().get().datagram_delay_ms);
        }
    }
}

}  // namespace kvt::devsim::netbios
