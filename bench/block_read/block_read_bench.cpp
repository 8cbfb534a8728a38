// Reading the 64 KiB flash program image (KLTCP_ReadBlock of 0x8000 words)
// from a simulated device, beside the same exchange over a raw loopback
// socket pair: a 12-byte request, then 65536 bytes of answer, the two
// measured in alternation. The ratio of their median times is the cost of
// the device link and the simulator together (target: at most 1.5). The
// flash sector of the simulated device answers through its flash model; the
// same read from plain device memory shows the cost without the model. Runs
// only inside scripts/isolated.sh.
#include <benchmark/benchmark.h>
#include <kltcp20.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kvt/devsim/device.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/simulator.h"
#include "private_network.h"
#include "cpu_placement.h"
#include "raw_loopback.h"

namespace {

constexpr std::uint32_t FlashImageAddress = 0x210000;
constexpr std::uint32_t PlainMemoryAddress = 0x00A00000;  // no part of the device model
constexpr std::uint32_t FlashImageWords = 0x8000;
constexpr std::size_t FlashImageBytes = 2 * FlashImageWords;
constexpr std::size_t RequestBytes = 12;
constexpr double TargetRatio = 1.5;
const char* const FlashImage = "FlashImageRead";
const char* const PlainMemory = "PlainMemoryRead";
const char* const FreePlacement = "Unpinned";

// A simulated device with a flash image, and a connection to it.
class SimulatedFlash {
  public:
    // The simulator's threads start on the calling thread's CPUs.
    bool startDevice(std::string& error) {
        kvt::devsim::Fleet fleet;
        kvt::devsim::DeviceConfig device;
        device.name = "BenchFlash";
        device.type = 24;
        device.address_net = 0x0500007F;  // 127.0.0.5
        fleet.devices.push_back(device);
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> highPort(20000, 59999);
        for (int attempt = 0; attempt < 20 && !simulator_; ++attempt) {
            auto simulator = std::make_unique<kvt::devsim::Simulator>(
                fleet, kvt::devsim::device_protocol(),
                kvt::devsim::SimulatorOptions{.port = static_cast<std::uint16_t>(highPort(random)),
                                              .log = {}});
            if (simulator->start(error)) simulator_ = std::move(simulator);
        }
        if (!simulator_) return false;
        auto& memory = simulator_->device("BenchFlash")->memory();
        for (std::uint32_t i = 0; i < FlashImageWords; ++i) {
            memory.poke(FlashImageAddress + i, static_cast<std::uint16_t>(i * 13));
            memory.poke(PlainMemoryAddress + i, static_cast<std::uint16_t>(i * 13));
        }
        return true;
    }
    // The connection's serving thread is started by the simulator's threads.
    bool connect(std::string& error) {
        KLTCP_AddIPResolverData("kvt-bench-unused", "");  // leave the resolver file alone
        const std::string port = std::to_string(simulator_->port());
        if (KLTCP_RegisterToNet(port.c_str(), &registration_) != 0) {
            error = "cannot register";
            return false;
        }
        if (NetCall(registration_, "127.0.0.5", port.c_str(), &connection_) != 0) {
            error = "cannot connect";
            return false;
        }
        return true;
    }
    ~SimulatedFlash() {
        if (connection_ != KLTCP_NO_CONNECTION) NetHangup(connection_);
        if (registration_ != KLTCP_NO_CONNECTION) KLTCP_UnRegisterFromNet(registration_);
    }
    std::uint32_t connection() const { return connection_; }

  private:
    std::unique_ptr<kvt::devsim::Simulator> simulator_;
    std::uint32_t registration_ = KLTCP_NO_CONNECTION;
    std::uint32_t connection_ = KLTCP_NO_CONNECTION;
};

// The median times of one paired run, in microseconds.
struct PairedTimes {
    double ours = 0;
    double raw = 0;
};
std::map<std::string, PairedTimes> pairedResults;

double medianUs(std::vector<double>& samples) {
    if (samples.empty()) return 0;
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

// Each iteration reads the 64 KiB at `address` with KLTCP_ReadBlock and makes
// the same exchange over the raw loopback pair, back to back: both see the
// same load of the machine, so their ratio holds on a busy one too. The ratio
// is that of the medians. With CPUs given, the serving threads of both are
// started on the server CPU and the caller then moves to its own.
void PairedBlockRead(benchmark::State& state, const std::string& name, std::uint32_t address,
                     std::optional<kvt::bench::CpuPair> cpus) {
    if (!kvt::bench::inPrivateNetwork()) {
        state.SkipWithError("sockets only inside scripts/isolated.sh");
        return;
    }
    std::optional<kvt::bench::CpuPin> pin;
    if (cpus) {
        pin.emplace(cpus->server);
        if (!pin->pinned()) {
            state.SkipWithError("cannot pin the thread to a CPU");
            return;
        }
    }
    SimulatedFlash flash;
    std::string error;
    if (!flash.startDevice(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    kvt::bench::RawLoopback raw(std::vector<std::uint8_t>(FlashImageBytes, 0x5A), RequestBytes);
    if (!raw.ready()) {
        state.SkipWithError("cannot open the loopback pair");
        return;
    }
    if (pin && !pin->moveTo(cpus->caller)) {
        state.SkipWithError("cannot move the caller to its CPU");
        return;
    }
    if (!flash.connect(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint8_t> answer(FlashImageBytes);
    std::vector<std::uint8_t> rawAnswer(FlashImageBytes);
    auto* words = reinterpret_cast<std::uint16_t*>(answer.data());
    std::vector<double> ours;
    std::vector<double> reference;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!raw.fetch(rawAnswer)) {
            state.SkipWithError("raw exchange failed");
            return;
        }
        const auto middle = Clock::now();
        if (KLTCP_ReadBlock(flash.connection(), address, words, FlashImageWords) != 0) {
            state.SkipWithError("KLTCP_ReadBlock failed");
            return;
        }
        const auto end = Clock::now();
        reference.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        ours.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    if (words[FlashImageWords - 1] != static_cast<std::uint16_t>((FlashImageWords - 1) * 13)) {
        state.SkipWithError("the image read is not the device's");
        return;
    }
    const PairedTimes times{medianUs(ours), medianUs(reference)};
    pairedResults[name] = times;
    state.counters["raw_us"] = times.raw;
    state.counters["x_raw"] = times.raw > 0 ? times.ours / times.raw : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FlashImageBytes));
}

// One registered benchmark: what it reads, and the CPUs of its placement
// (none: left to the scheduler).
struct PairedCase {
    std::string name;
    std::uint32_t address;
    std::optional<kvt::bench::CpuPair> cpus;
};

// Prints the ratios of the last run of each benchmark; false when one is missing.
bool printRatios(const std::vector<PairedCase>& cases) {
    std::printf("\n%-34s %14s %14s %8s\n", "64 KiB (median wall time, us)", "ours", "raw loopback", "ratio");
    bool complete = true;
    for (const PairedCase& paired : cases) {
        const auto found = pairedResults.find(paired.name);
        if (found == pairedResults.end() || found->second.raw <= 0) {
            std::printf("%-34s %14s\n", paired.name.c_str(), "not run");
            complete = false;
            continue;
        }
        const double ratio = found->second.ours / found->second.raw;
        // Only a run with the same placement on both sides is held to the target.
        const char* verdict = !paired.cpus ? "" : ratio <= TargetRatio ? "  ok" : "  ABOVE TARGET";
        std::printf("%-34s %14.1f %14.1f %7.2fx%s\n", paired.name.c_str(), found->second.ours,
                    found->second.raw, ratio, verdict);
    }
    std::printf("(ratio = our time / raw loopback time, measured in alternation; target at most %.1f\n"
                " with the same placement on both sides; \"%s\" leaves it to the scheduler)\n",
                TargetRatio, FreePlacement);
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    using kvt::bench::Placement;
    const std::pair<const char*, std::uint32_t> reads[] = {{FlashImage, FlashImageAddress},
                                                           {PlainMemory, PlainMemoryAddress}};
    std::vector<PairedCase> cases;
    for (const auto& [read, address] : reads) {
        // Only the placements this machine's CPUs allow.
        for (const Placement placement : {Placement::SameCpu, Placement::SplitCpus}) {
            if (const auto cpus = kvt::bench::cpusFor(placement)) {
                cases.push_back({std::string(read) + "/" + kvt::bench::placementName(placement), address, cpus});
            }
        }
        cases.push_back({std::string(read) + "/" + FreePlacement, address, std::nullopt});
    }
    for (const PairedCase& paired : cases) {
        benchmark::RegisterBenchmark(paired.name.c_str(), PairedBlockRead, paired.name, paired.address,
                                     paired.cpus)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return printRatios(cases) ? 0 : 1;
}
