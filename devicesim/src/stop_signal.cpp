#include "stop_signal.h"

#include <chrono>
#include <cstring>

#include "kvt/posix_net.h"

namespace kvt::devsim {

StopSignal::~StopSignal() {
    if (fd_ >= 0) kvt_sock_close(fd_);
}

bool StopSignal::open(std::string& error) {
    fd_ = kvt_wake_open();
    if (fd_ < 0) {
        error = std::string("cannot create the stop descriptor: ") + std::strerror(-fd_);
        return false;
    }
    return true;
}

void StopSignal::trigger() {
    triggered_ = true;
    if (fd_ >= 0) kvt_wake_signal(fd_);  // never cleared: stays readable for every waiter
}

bool StopSignal::wait_ms(uint32_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // The wait may end a little early; a pause lasts at least what was asked.
    while (!triggered()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return true;
        kvt_wait_readable(&fd_, 1, static_cast<uint32_t>(left));
    }
    return false;
}

}  // namespace kvt::devsim
