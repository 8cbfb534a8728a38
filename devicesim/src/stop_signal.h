// The simulator's stop: one descriptor that turns readable for good when the
// simulator stops, so every thread that waits on a socket also wakes for the
// stop, and every fault delay ends early.
#pragma once

#include <atomic>
#include <string>

#include "kvt/devsim/byte_stream.h"

namespace kvt::devsim {

class StopSignal : public Pause {
  public:
    StopSignal() = default;
    ~StopSignal() override;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool open(std::string& error);
    int fd() const { return fd_; }
    void trigger();
    bool triggered() const { return triggered_.load(); }
    bool wait_ms(uint32_t milliseconds) override;

  private:
    int fd_ = -1;
    std::atomic<bool> triggered_{false};
};

}  // namespace kvt::devsim
