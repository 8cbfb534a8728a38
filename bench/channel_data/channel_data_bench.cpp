// Bytes of channel data per second: the engine against a raw reader of the
// same stream. Each run lasts kSeconds; threads are left to the scheduler on
// both sides.
#include <kltcp20.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "channel_data/channel_data_engine.h"
#include "kvt/devsim/channel_data.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/fleet.h"
#include "kvt/devsim/simulator.h"
#include "kvt/posix_net.h"
#include "private_network.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 3.0;
constexpr uint32_t kSamples = 4096;
constexpr uint32_t kChannels = 8;
constexpr double kFrameBytes = 2.0 + kChannels * (2 + 4 + 2.0 * kSamples + 2);
constexpr const char* kAddress = "127.0.0.90";
constexpr const char* kFleet = "[device]\nname = Bench1\ntype = 25\naddress = 127.0.0.90\n";

std::vector<uint8_t> channelList() {
    std::vector<uint8_t> list(2 + 34 * kChannels, 0);
    list[0] = kChannels;
    for (uint32_t i = 0; i < kChannels; ++i) list[2 + 34 * i] = static_cast<uint8_t>(i);
    return list;
}

struct Rate {
    double bytes_per_s;
    double frames_per_s;
};

class SummingWriter final : public ChannelDataWriter {
public:
    virtual ~SummingWriter() = default;
    void StatusCode(int32_t, uint32_t) override {}
    void Error(int32_t) override {}
    int32_t ChannelBlock(uint32_t, uint32_t count, const uint16_t* s, const void*, const void*) override {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) sum += s[i];
        total += sum;
        samples += count;
        return 0;
    }
    void FirstBit(uint32_t, int32_t) override {}
    int32_t SecondBit(uint32_t, int32_t) override { return 0; }
    void Counter(uint64_t) override {}
    void Record60003(const void*) override {}
    void Value(uint32_t, uint32_t) override {}
    void ShortValue(uint32_t, uint16_t) override {}
    void Triple(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void Block60009(const void*) override {}
    void Event1(uint32_t, uint32_t) override {}
    void Event2(uint32_t, uint32_t) override {}
    void Event3(uint32_t, uint32_t) override {}
    void Event4(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void Event5(uint32_t, const void*, uint32_t, uint32_t, int32_t, uint32_t, uint32_t) override {}
    void Event6(const void*) override {}
    void FrameBegins() override {}
    void FrameEnds() override {}
    void ProcessVariables(uint32_t, int32_t, uint32_t, const void*) override {}
    void Detach() override {}
    std::atomic<uint64_t> samples{0};
    uint64_t total = 0;
};

class Bench {
public:
    bool start() {
        kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
        streams_ = kvt::devsim::add_channel_data(dispatcher);
        kvt::devsim::FleetError fleetError;
        auto fleet = kvt::devsim::parse_fleet(kFleet, fleetError);
        if (!fleet) return false;
        simulator_ = std::make_unique<kvt::devsim::Simulator>(
            *fleet, dispatcher, kvt::devsim::SimulatorOptions{.port = 23190, .log = [](std::string_view) {}});
        std::string error;
        if (!simulator_->start(error)) return std::fprintf(stderr, "%s\n", error.c_str()), false;
        streams_->set(*simulator_->device("Bench1"), {.samples_per_block = kSamples});
        return KLTCP_RegisterToNet("23190", &registration_) == 0;
    }
    ~Bench() {
        if (streams_) streams_->stop();
        KLTCP_UnRegisterFromNet(registration_);
        if (simulator_) simulator_->stop();
    }
    uint32_t session() {
        uint32_t s = KLTCP_NO_CONNECTION;
        NetCall(registration_, kAddress, "23190", &s);
        return s;
    }

    Rate raw() {
        const uint32_t s = session();
        uint32_t port = 0;
        uint32_t mode = 0;
        KLTCP_ACTActivate(s, &port, &mode);
        const int fd = kvt_sock_open(KVT_SOCK_STREAM);
        uint32_t address = 0;
        kvt_resolve_ipv4(kAddress, &address, 1, nullptr, 0);
        if (kvt_sock_connect(fd, address, static_cast<uint16_t>(port)) != 0) return {0, 0};
        const auto list = channelList();
        KLTCP_ACTRegisterChannelList(s, 0, list.data());
        std::vector<uint8_t> buffer(1 << 20);
        uint64_t bytes = 0;
        const auto start = Clock::now();
        while (seconds_since(start) < kSeconds) {
            const long got = kvt_sock_recv(fd, buffer.data(), buffer.size());
            if (got <= 0) break;
            bytes += static_cast<uint64_t>(got);
        }
        const double t = seconds_since(start);
        kvt_sock_close(fd);
        NetHangup(s);
        return {bytes / t, bytes / kFrameBytes / t};
    }

    // mode 0 retrieval, 1 writer, 2 retrieval falling behind.
    Rate engine(int mode) {
        const uint32_t s = session();
        int32_t result = 0;
        auto engine = std::make_unique<netvan::ChannelDataEngine>(registration_, kAddress, static_cast<int32_t>(s),
                                                                  result);
        SummingWriter writer;
        if (mode == 1) engine->attach_writer(&writer);
        const auto list = channelList();
        engine->register_channels(0, list.data());
        uint64_t samples = 0;
        uint64_t sum = 0;
        const auto start = Clock::now();
        while (seconds_since(start) < kSeconds) {
            if (mode == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (mode == 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const netvan::BlockDescriptor* table = nullptr;
            if (engine->retrieve(&table, 0, 0) != 0) break;
            for (const netvan::BlockDescriptor* d = table; d->tag != netvan::kTagEnd; ++d) {
                const auto* p = static_cast<const uint16_t*>(d->payload);
                for (uint32_t i = 0; i < d->count; ++i) sum += p[i];
                samples += d->count;
            }
        }
        const double t = seconds_since(start);
        if (mode == 1) samples = writer.samples;
        engine.reset();
        NetHangup(s);
        const double frames = static_cast<double>(samples) / (kSamples * kChannels) + static_cast<double>(sum & 0);
        return {frames * kFrameBytes / t, frames / t};
    }

private:
    static double seconds_since(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::unique_ptr<kvt::devsim::Simulator> simulator_;
    std::shared_ptr<kvt::devsim::ChannelStreams> streams_;
    uint32_t registration_ = 0;
};

}  // namespace

int main() {
    if (!kvt::bench::inPrivateNetwork()) {
        std::fprintf(stderr, "runs only inside scripts/isolated.sh\n");
        return 1;
    }
    KLTCP_AddIPResolverData("kvt-bench-unused", "");
    Bench bench;
    if (!bench.start()) return 1;
    const Rate raw = bench.raw();
    const Rate retrieval = bench.engine(0);
    const Rate writer = bench.engine(1);
    const Rate behind = bench.engine(2);
    std::printf("%-28s %12s %12s %8s\n", "channel data (8 x 4096)", "MB/s", "frames/s", "of raw");
    auto line = [&](const char* name, const Rate& r) {
        std::printf("%-28s %12.1f %12.1f %7.0f%%\n", name, r.bytes_per_s / 1e6, r.frames_per_s,
                    100.0 * r.bytes_per_s / raw.bytes_per_s);
    };
    line("raw loopback reader", raw);
    line("engine, retrieval", retrieval);
    line("engine, summing writer", writer);
    line("engine, consumer behind", behind);
    std::printf("(target: at least 50%% of the raw reader with retrieval and with a writer)\n");
    return 0;
}
