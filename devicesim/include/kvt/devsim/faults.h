// Fault knobs: ways in which a simulated device misbehaves on purpose, so that
// clients can be tested against lost, late, short and damaged answers.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace kvt::devsim {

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
