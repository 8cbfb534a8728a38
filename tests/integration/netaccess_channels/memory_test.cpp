// A consumer that stalls against a device pushing as fast as it can: the
// engine's frame memory stays within its limit plus the bookkeeping
// allowance, the receive thread pauses, TCP holds the device back, and once
// the consumer resumes every sample arrives in order.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "stream_fixture.h"

namespace netvan::test {
namespace {

// AddressSanitizer keeps freed blocks in its quarantine (256 MB by default)
// and adds its shadow memory, and ThreadSanitizer adds its shadow and history
// memory, so the process's resident size no longer shows what the engine
// holds; only the engine's own count is checked then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

size_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

TEST_F(StreamTest, StalledConsumerKeepsMemoryBoundedAndLosesNothing) {
    constexpr uint64_t kFrameLimit = 1500;
    constexpr uint32_t kSamplesPerBlock = 4096;
    auto engine = open_engine(kPlainAddress);
    streams->set(device(kPlainAddress), {.samples_per_block = kSamplesPerBlock, .frame_limit = kFrameLimit});
    const auto list = channel_list({0, 1, 2, 3, 4, 5, 6, 7});
    const size_t resident_before = resident_bytes();
    ASSERT_EQ(engine->register_channels(0, list.data()), 0);

    const size_t frame_bytes = 2 + 8 * (4 + 2 * kSamplesPerBlock + 2) + 2;
    const size_t pool_bound = engine->memory_limit() + FrameBufferPool::kBookkeepingAllowance + frame_bytes + 0x2000;
    size_t pool_most = 0;
    size_t resident_most = 0;
    bool paused = false;
    uint64_t sent_when_paused = 0;
    // The stall lasts at least 10 s, and 5 s beyond the pause of the receive
    // thread, however long the device takes to fill the merge store and the
    // queue (several times longer in a sanitizer build); 120 s without a
    // pause fail.
    using std::chrono::seconds;
    const auto start = std::chrono::steady_clock::now();
    auto paused_at = start;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (paused ? now - start >= seconds(10) && now - paused_at >= seconds(5) : now - start >= seconds(120))
            break;
        pool_most = std::max(pool_most, engine->pool_bytes());
        resident_most = std::max(resident_most, resident_bytes());
        if (!paused && engine->receive_paused()) {
            paused = true;
            paused_at = now;
            sent_when_paused = streams->frames_sent(device(kPlainAddress));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(paused);
    EXPECT_TRUE(engine->receive_paused());
    EXPECT_LE(pool_most, pool_bound);
    // The merge store holds up to its own limit besides the queued frames.
    if (kResidentSizeMeaningful) {
        EXPECT_LE(resident_most - resident_before, pool_bound + engine->memory_limit() + (16u << 20));
    }
    // TCP holds the device back: it sent what the socket buffers take and stopped.
    const uint64_t sent = streams->frames_sent(device(kPlainAddress));
    EXPECT_LT(sent, kFrameLimit);
    EXPECT_LE(sent - sent_when_paused, 200u);

    CounterCheck check;
    ASSERT_TRUE(retrieve_all(*engine, check, 7, kFrameLimit * kSamplesPerBlock)) << check.failure;
    for (uint16_t channel = 0; channel < 8; ++channel) EXPECT_EQ(check.samples(channel), kFrameLimit * kSamplesPerBlock);
    RecordProperty("pool_most_bytes", std::to_string(pool_most));
    RecordProperty("resident_growth_bytes", std::to_string(resident_most - resident_before));
}

}  // namespace
}  // namespace netvan::test
