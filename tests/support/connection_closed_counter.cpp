// A stand-in for the network access library's Ether_ConnectionClosed: loaded
// into a test process, it counts the notifications per connection handle.
#include <cstdint>
#include <map>
#include <mutex>

#define COUNTER_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex mutex;
std::map<std::int32_t, std::uint32_t> counts;

}  // namespace

COUNTER_API std::int32_t Ether_ConnectionClosed(std::int32_t session) {
    std::lock_guard lock(mutex);
    ++counts[session];
    return 0;
}

// How often `session` was reported closed.
COUNTER_API std::uint32_t kvt_test_closed_count(std::int32_t session) {
    std::lock_guard lock(mutex);
    const auto found = counts.find(session);
    return found == counts.end() ? 0 : found->second;
}

COUNTER_API void kvt_test_closed_reset() {
    std::lock_guard lock(mutex);
    counts.clear();
}
