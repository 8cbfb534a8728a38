// Fault knobs: ways in which a simulated device misbehaves on purpose, so that
// clients can be tested against lost, late, short and damaged answers.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace kvt::devsim {

// Faults in the middle of the flash sequence of the program sector (the device
// model acts on them). Unless `repeat` is set, each acts once and then clears
// itself, so that a later try of a client meets a device that behaves.
struct FlashFaults {
    bool cut_after_erase = false;              // close the connection once an erase has completed
    std::optional<uint32_t> cut_after_words;   // a block write into the sector: close after this many words
    bool refuse_write = false;                 // block writes into the sector are refused, nothing programmed
    bool busy_forever = false;                 // an erase never ends: the sector answers busy
    bool cut_after_halt = false;               // close the connection right after a halt request was taken
    bool repeat = false;                       // act every time, not once
    // Once one of them has acted, the device answers nothing more (TCP
    // answers and datagrams dropped) until its knobs are set again.
    bool silent_after = false;

    bool any() const { return cut_after_erase || cut_after_words || refuse_write || busy_forever || cut_after_halt; }
    bool operator==(const FlashFaults&) const = default;
};

// Faults of a device's NetBIOS sessions. A request with `silent_code` is
// served but its answer never sent; one with `late_code` is answered
// `late_ms` late. Each acts the given number of times (counted down; 0: every
// time). With `hangup_after` the device hangs a session up when a request
// arrives after that many were answered on it (0: at the first request).
// With `status_decoys` the next that many status datagrams are answered
// first by another NetBIOS device of the simulator on the same adapter (its
// own status, from its own name), then by this device.
struct NetbiosFaults {
    std::optional<uint16_t> silent_code;
    uint32_t silent_times = 0;
    std::optional<uint16_t> late_code;
    uint32_t late_ms = 0;
    uint32_t late_times = 0;
    std::optional<uint32_t> hangup_after;
    uint32_t status_decoys = 0;
    bool operator==(const NetbiosFaults&) const = default;
};

struct FaultKnobs {
    // Answers on TCP connections.
    bool drop_answers = false;          // requests are served, answers are never sent
    uint32_t answer_delay_ms = 0;       // each answer starts this long after its request
    std::optional<uint32_t> cut_after;  // close the connection after this many bytes of an answer
    // Hold back the rest of an answer after this many bytes (fewer bytes than
    // the answer announces); the connection stays open.
    std::optional<uint32_t> stall_after;
    uint32_t corrupt_bytes = 0;         // the first N bytes of each answer are inverted
    // Answers to datagrams.
    bool drop_datagrams = false;
    uint32_t datagram_delay_ms = 0;
    FlashFaults flash;
    // Firmware: the program command (41) answers -2311 (program again) this
    // many times before it programs the staged image.
    uint32_t program_repeats = 0;
    // A reboot request (20) takes the device away for this long: no status
    // answers, then the status reports run state 0x5A5A. Unset: the request
    // changes nothing. `restart_never`: the device never comes back.
    std::optional<uint32_t> restart_ms;
    bool restart_never = false;
    // I2C: after this many command lists every list is answered with the
    // status `i2c_fail_status` (and nothing is read or written).
    std::optional<uint32_t> i2c_fail_after;
    uint16_t i2c_fail_status = 1;
    // NetBIOS sessions (answer_drop and answer_delay_ms act there too).
    NetbiosFaults netbios;

    bool operator==(const FaultKnobs&) const = default;
};

// The knobs of one device; read by every request, changed at run time by tests.
class FaultSwitch {
  public:
    FaultKnobs get() const {
        std::lock_guard lock(mutex_);
        return knobs_;
    }
    void set(const FaultKnobs& knobs) {
        std::lock_guard lock(mutex_);
        knobs_ = knobs;
    }

  private:
    mutable std::mutex mutex_;
    FaultKnobs knobs_;
};

}  // namespace kvt::devsim
