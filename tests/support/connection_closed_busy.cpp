// A stand-in for the network access library's Ether_ConnectionClosed that
// stays inside its own code for a while on each call, so that a test which
// unloads it while other threads are notified meets the unload mid-call.
#include <atomic>
#include <cstdint>

#define BUSY_API extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<std::uint32_t> calls{0};

}  // namespace

BUSY_API std::int32_t Ether_ConnectionClosed(std::int32_t /*session*/) {
    calls.fetch_add(1, std::memory_order_relaxed);
    volatile std::uint32_t spin = 0;
    for (int i = 0; i < 20000; ++i) spin = spin + 1;
    return 0;
}

// Calls since this copy was loaded.
BUSY_API std::uint32_t kvt_test_busy_calls() {
    return calls.load(std::memory_order_relaxed);
}
