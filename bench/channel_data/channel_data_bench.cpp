// Bytes of channel data per second: the engine against a raw reader of the
// same stream from the same simulated device. The simulator's threads and the
// reader's side are pinned to CPUs the way the block-read benchmark places
// them, the same for the raw reader and the engine; the four measurements run
// in alternation for several rounds so that all see the same load of the
// machine, and the medians are compared. Runs only inside scripts/isolated.sh.
// An argument (raw, retrieval, writer, behind) runs that measurement alone,
// unpinned, for a profiler.
#include <kltcp20.h>

#include <algorithm>
#include <atomic>
#include <optional>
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
#include "kvt/test/test_writers.h"
#include "cpu_placement.h"
#include "private_network.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 1.0;  // one measurement of one round
constexpr int kRounds = 7;
constexpr auto kIdleWait = std::chrono::microseconds(50);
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
    double bytes_per_s = 0;
    double frames_per_s = 0;
    double frames_per_retrieval = 0;  // above 1 when merging happens
};

enum Measurement { kRaw, kRetrieval, kWriter, kBehind, kMeasurements };
constexpr const char* kNames[kMeasurements] = {"raw", "retrieval", "writer", "behind"};

class Bench {
public:
    explicit Bench(uint16_t port) : port_(port), port_text_(std::to_string(port)) {}
    bool start() {
        kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
        streams_ = kvt::devsim::add_channel_data(dispatcher);
        kvt::devsim::FleetError fleetError;
        auto fleet = kvt::devsim::parse_fleet(kFleet, fleetError);
        if (!fleet) return false;
        simulator_ = std::make_unique<kvt::devsim::Simulator>(
            *fleet, dispatcher, kvt::devsim::SimulatorOptions{.port = port_, .log = [](std::string_view) {}});
        std::string error;
        if (!simulator_->start(error)) return std::fprintf(stderr, "%s\n", error.c_str()), false;
        streams_->set(*simulator_->device("Bench1"), {.samples_per_block = kSamples});
        return KLTCP_RegisterToNet(port_text_.c_str(), &registration_) == 0;
    }
    ~Bench() {
        if (streams_) streams_->stop();
        KLTCP_UnRegisterFromNet(registration_);
        if (simulator_) simulator_->stop();
    }
    uint32_t session() {
        uint32_t s = KLTCP_NO_CONNECTION;
        NetCall(registration_, kAddress, port_text_.c_str(), &s);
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

    Rate measure(Measurement m) { return m == kRaw ? raw() : engine(m); }

    Rate engine(Measurement mode) {
        const uint32_t s = session();
        int32_t result = 0;
        auto engine = std::make_unique<netvan::ChannelDataEngine>(registration_, kAddress, static_cast<int32_t>(s),
                                                                  result);
        kvt::test::SummingWriter writer;
        if (mode == kWriter) engine->attach_writer(&writer);
        const auto list = channelList();
        engine->register_channels(0, list.data());
        uint64_t samples = 0;
        uint64_t sum = 0;
        uint64_t retrievals = 0;
        const auto start = Clock::now();
        while (seconds_since(start) < kSeconds) {
            if (mode == kWriter) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            // Falling behind: a consumer that looks every 5 ms finds several
            // frames merged into one table.
            if (mode == kBehind) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const netvan::BlockDescriptor* table = nullptr;
            if (engine->retrieve(&table, 0, 0) != 0) break;
            // Keeping up: a consumer that finds nothing new waits a small part
            // of a frame's time before it asks again, instead of taking the
            // CPU from the receive thread.
            if (table->tag == netvan::kTagEnd) {
                std::this_thread::sleep_for(kIdleWait);
                continue;
            }
            ++retrievals;
            for (const netvan::BlockDescriptor* d = table; d->tag != netvan::kTagEnd; ++d) {
                const auto* p = static_cast<const uint16_t*>(d->payload);
                for (uint32_t i = 0; i < d->count; ++i) sum += p[i];
                samples += d->count;
            }
        }
        const double t = seconds_since(start);
        if (mode == kWriter) samples = writer.samples;
        engine.reset();
        NetHangup(s);
        const double frames = static_cast<double>(samples) / (kSamples * kChannels) + static_cast<double>(sum & 0);
        return {frames * kFrameBytes / t, frames / t, retrievals ? frames / static_cast<double>(retrievals) : 0};
    }

private:
    static double seconds_since(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    uint16_t port_;
    std::string port_text_;
    std::unique_ptr<kvt::devsim::Simulator> simulator_;
    std::shared_ptr<kvt::devsim::ChannelStreams> streams_;
    uint32_t registration_ = 0;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The medians of kRounds rounds of the four measurements in alternation; with
// `cpus` the simulator's threads start on the server CPU and the reader's side
// (the raw reader, or the engine's receive thread and the consumer) runs on
// the caller CPU.
bool run_placement(const char* name, std::optional<kvt::bench::CpuPair> cpus, uint16_t port) {
    std::optional<kvt::bench::CpuPin> pin;
    if (cpus) {
        pin.emplace(cpus->server);
        if (!pin->pinned()) return std::fprintf(stderr, "cannot pin to CPU %d\n", cpus->server), false;
    }
    Bench bench(port);
    if (!bench.start()) return false;
    if (pin && !pin->moveTo(cpus->caller)) return std::fprintf(stderr, "cannot move to CPU %d\n", cpus->caller), false;
    std::vector<Rate> rounds[kMeasurements];
    for (int round = 0; round < kRounds; ++round)
        for (int m = 0; m < kMeasurements; ++m) rounds[m].push_back(bench.measure(static_cast<Measurement>(m)));
    Rate medians[kMeasurements];
    for (int m = 0; m < kMeasurements; ++m) {
        std::vector<double> bytes, frames, merged;
        for (const Rate& r : rounds[m]) {
            bytes.push_back(r.bytes_per_s);
            frames.push_back(r.frames_per_s);
            merged.push_back(r.frames_per_retrieval);
        }
        medians[m] = {median(bytes), median(frames), median(merged)};
    }
    std::printf("\n%-34s %10s %10s %8s %12s\n", (std::string("8 x 4096, ") + name).c_str(), "MB/s", "frames/s",
                "of raw", "frames/take");
    const char* labels[kMeasurements] = {"raw loopback reader", "engine, retrieval", "engine, summing writer",
                                         "engine, consumer behind"};
    bool met = true;
    for (int m = 0; m < kMeasurements; ++m) {
        const double share = medians[kRaw].bytes_per_s > 0 ? medians[m].bytes_per_s / medians[kRaw].bytes_per_s : 0;
        const bool held = m == kRetrieval || m == kWriter;
        if (held && share < 0.5) met = false;
        std::printf("%-34s %10.1f %10.1f %7.0f%% %12s%s\n", labels[m], medians[m].bytes_per_s / 1e6,
                    medians[m].frames_per_s, 100.0 * share,
                    m == kRetrieval || m == kBehind ? std::to_string(medians[m].frames_per_retrieval).substr(0, 5).c_str()
                                                    : "",
                    held ? (share >= 0.5 ? "  ok" : "  BELOW TARGET") : "");
    }
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (!kvt::bench::inPrivateNetwork()) {
        std::fprintf(stderr, "runs only inside scripts/isolated.sh\n");
        return 1;
    }
    KLTCP_AddIPResolverData("kvt-bench-unused", "");
    if (argc > 1) {
        const auto* found = std::find_if(std::begin(kNames), std::end(kNames),
                                         [&](const char* n) { return std::string(n) == argv[1]; });
        if (found == std::end(kNames)) return std::fprintf(stderr, "raw, retrieval, writer or behind\n"), 2;
        Bench bench(23190);
        if (!bench.start()) return 1;
        const Rate r = bench.measure(static_cast<Measurement>(found - std::begin(kNames)));
        std::printf("%s: %.1f MB/s, %.1f frames/s\n", argv[1], r.bytes_per_s / 1e6, r.frames_per_s);
        return 0;
    }
    using kvt::bench::Placement;
    bool met = true;
    uint16_t port = 23190;
    for (const Placement placement : {Placement::SplitCpus, Placement::SameCpu}) {
        const auto cpus = kvt::bench::cpusFor(placement);
        if (!cpus) continue;  // too few CPUs here
        met = run_placement(kvt::bench::placementName(placement), cpus, port) && met;
        port = static_cast<uint16_t>(port + 2);  // the data port is the next one
    }
    std::printf("(medians of %d rounds of %.0f s each; target: at least 50%% of the raw reader's bytes\n"
                " per second with retrieval and with a writer, with the same placement on both sides)\n",
                kRounds, kSeconds);
    return met ? 0 : 1;
}
