/*
 * Starts a simulator on a free port with three devices and channel data added to its dispatcher,
 * then registers with the device link on that port. open_engine dials a device, builds a
 * ChannelDataEngine on the new session and records the session so that TearDown hangs it up.
 * channel_list builds the register lists. retrieve_all drains an engine into a CounterCheck, which
 * demands that each channel's samples are consecutive 16-bit counter values and records the first
 * mismatch in failure.
 */
#include "stream_fixture.h"

#include <chrono>
#include <string_view>
#include <thread>

#include "kvt/devsim/device_protocol.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"
#include "session_commands/session_commands.h"

namespace netvan::test {
namespace {

// device() maps kPlainAddress to Data1 and every other address to Data2, so Data3 is only
// reachable by its address.
constexpr const char* kFleet = R"(
[device]
name = Data1
type = 25
address = 127.0.0.71

[device]
name = Data2
type = 25
address = 127.0.0.72
attach = yes

[device]
name = Data3
type = 25
address = 127.0.0.74
stream_mode = polled
stream_channels = 2
stream_samples = 7
stream_flags = 0x0400
)";

}  // namespace

// Samples are read byte by byte as little-endian 16-bit values, and the expected value wraps from
// 65535 to 0. At the first mismatch it writes failure and returns false without adding count to
// seen_. For example, if channel 3 has seen 10 samples and the next value reads 12, failure reads
// "channel 3 sample 10: 12 instead of 10".
bool CounterCheck::take(uint16_t channel, uint32_t count, const void* samples) {
    uint16_t& next = next_[channel];
    const auto* b = static_cast<const uint8_t*>(samples);
    for (uint32_t i = 0; i < count; ++i) {
        const auto value = static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
        if (value != next) {
            failure = "channel " + std::to_string(channel) + " sample " + std::to_string(seen_[channel] + i) +
                      ": " + std::to_string(value) + " instead of " + std::to_string(next);
            return false;
        }
        ++next;
    }
    seen_[channel] += count;
    return true;
}

// A channel that never got a block counts 0 samples.
uint64_t CounterCheck::samples(uint16_t channel) const {
    auto it = seen_.find(channel);
    return it == seen_.end() ? 0 : it->second;
}

void StreamTest::SetUp() {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "runs only inside scripts/isolated.sh";
    KLTCP_AddIPResolverData("kvt-test-unused", "");
    kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
    streams = kvt::devsim::add_channel_data(dispatcher);
    std::string error;
    simulator = kvt::test::startOnFreePort(kFleet, error, dispatcher, {.log = [](std::string_view) {}});
    ASSERT_TRUE(simulator) << error;
    const std::string port = std::to_string(simulator->port());
    ASSERT_EQ(KLTCP_RegisterToNet(port.c_str(), &registration), KLTCP_OK);
    registered = true;
}

void StreamTest::TearDown() {
    // Every session that open_engine dialled is hung up before the streams stop, the registration
    // ends and the simulator stops.
    for (uint32_t session : sessions) NetHangup(session);
    if (streams) streams->stop();
    if (registered) KLTCP_UnRegisterFromNet(registration);
    if (simulator) simulator->stop();
}

kvt::devsim::Device& StreamTest::device(const char* address) {
    return *simulator->device(std::string_view(address) == kPlainAddress ? "Data1" : "Data2");
}

// Read-modify-write: only the mode of the device's current session answers changes.
void StreamTest::set_mode(const char* address, uint32_t mode) {
    auto answers = streams->session().answers(device(address));
    answers.mode = mode;
    streams->session().set_answers(device(address), answers);
}

std::unique_ptr<ChannelDataEngine> StreamTest::open_engine(const char* address, int32_t* result) {
    uint32_t session = KLTCP_NO_CONNECTION;
    const std::string port = std::to_string(simulator->port());
    // The session is recorded for TearDown at once, before the engine is built on it.
    EXPECT_EQ(NetCall(registration, address, port.c_str(), &session), KLTCP_OK);
    sessions.push_back(session);
    int32_t opened = 1;
    auto engine = std::make_unique<ChannelDataEngine>(registration, address, static_cast<int32_t>(session), opened);
    // With no result pointer, a non-zero open code fails the test; otherwise the caller judges the
    // code.
    if (result)
        *result = opened;
    else
        EXPECT_EQ(opened, 0);
    return engine;
}

// Each 34-byte entry holds the channel number in bytes 0 and 1 and interval_ms in bytes 2 to 5,
// all little-endian; the rest stays zero. The count is channels.size(), so {0, 1} gives 70 bytes
// starting 2, 0.
std::vector<uint8_t> StreamTest::channel_list(const std::vector<uint16_t>& channels, uint32_t interval_ms) {
    std::vector<uint8_t> list(2 + 34 * channels.size(), 0);
    list[0] = static_cast<uint8_t>(channels.size());
    list[1] = static_cast<uint8_t>(channels.size() >> 8);
    for (size_t i = 0; i < channels.size(); ++i) {
        uint8_t* e = list.data() + 2 + 34 * i;
        e[0] = static_cast<uint8_t>(channels[i]);
        e[1] = static_cast<uint8_t>(channels[i] >> 8);
        for (int b = 0; b < 4; ++b) e[2 + b] = static_cast<uint8_t>(interval_ms >> (8 * b));
    }
    return list;
}

bool StreamTest::retrieve_all(ChannelDataEngine& engine, CounterCheck& check, uint16_t channel, uint64_t samples,
                              const std::function<void(uint64_t)>& stall) {
    // A 60 s limit on the whole drain turns a stuck stream into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    uint64_t retrievals = 0;
    while (check.samples(channel) < samples) {
        if (std::chrono::steady_clock::now() > deadline) {
            check.failure = "time-out after " + std::to_string(check.samples(channel)) + " samples";
            return false;
        }
        // The stall hook gets the number of retrievals done so far, so a caller can pause at
        // chosen points.
        if (stall) stall(retrievals);
        const BlockDescriptor* table = nullptr;
        const int32_t r = engine.retrieve(&table, 0, 0);
        ++retrievals;
        if (r != 0) {
            check.failure = "retrieval gave " + std::to_string(r);
            return false;
        }
        // An empty table only yields and retries; it is not an error.
        if (table->tag == kTagEnd) {
            std::this_thread::yield();
            continue;
        }
        for (const BlockDescriptor* d = table; d->tag != kTagEnd; ++d)
            if (d->tag < kStoredChannelLimit && !check.take(d->tag, d->count, d->payload)) return false;
    }
    return true;
}

}  // namespace netvan::test
