// The counting stand-in for the network access library's
// Ether_ConnectionClosed (libkvt_test_closed_counter.so), loaded into the
// test process so that the device link finds it there.
#pragma once

#include <cstdint>

namespace kvt::test {

class ClosedCounter {
  public:
    ClosedCounter();
    bool loaded() const { return count_ != nullptr && reset_ != nullptr; }
    // How often `connection` was reported closed since the last reset().
    std::uint32_t count(std::uint32_t connection) const {
        return count_(static_cast<std::int32_t>(connection));
    }
    void reset() const { reset_(); }

  private:
    using Count = std::uint32_t (*)(std::int32_t);
    using Reset = void (*)();
    Count count_ = nullptr;
    Reset reset_ = nullptr;
};

// The stand-in of this process, loaded on first use; it stays loaded for
// the rest of the process.
const ClosedCounter& closedCounter();

// The stand-in's file, for failure messages.
inline constexpr const char* kClosedCounterLibrary = "libkvt_test_closed_counter.so";

}  // namespace kvt::test
