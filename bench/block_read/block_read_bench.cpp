// Reading the 64 KiB flash program image (KLTCP_ReadBlock of 0x8000 words)
// from a simulated device, beside the same exchange over a raw loopback
// socket pair: a 12-byte request, then 65536 bytes of answer. The ratio of
// the two times is the cost of the device link and the simulator together
// (target: at most 1.5). The flash sector of the simulated device answers
// every word through its flash model; the same read from plain device
// memory shows the cost without the model. Runs only inside
// scripts/isolated.sh.
#include <benchmark/benchmark.h>
#include <kltcp20.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kvt/devsim/device.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/simulator.h"
#include "raw_loopback.h"

namespace {

constexpr std::uint32_t FlashImageAddress = 0x210000;
constexpr std::uint32_t PlainMemoryAddress = 0x00A00000;  // no part of the device model
constexpr std::uint32_t FlashImageWords = 0x8000;
constexpr std::size_t FlashImageBytes = 2 * FlashImageWords;
constexpr std::size_t RequestBytes = 12;
constexpr double TargetRatio = 1.5;
const char* const FlashImage = "FlashImageRead/kltcp_read_block";
const char* const PlainMemory = "PlainMemoryRead/kltcp_read_block";
const char* const Reference = "RawLoopback/raw_loopback";

bool inPrivateNetwork() {
    const char* value = std::getenv("KVT_ISOLATED");
    return value != nullptr && std::string(value) == "1";
}

// A simulated device with a flash image, and a connection to it.
class SimulatedFlash {
  public:
    bool start(std::string& error) {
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

// `address` 0: the raw loopback pair; else KLTCP_ReadBlock of 0x8000 words there.
void BlockRead(benchmark::State& state, std::uint32_t address) {
    if (!inPrivateNetwork()) {
        state.SkipWithError("sockets only inside scripts/isolated.sh");
        return;
    }
    std::vector<std::uint8_t> answer(FlashImageBytes);
    if (address != 0) {
        SimulatedFlash flash;
        std::string error;
        if (!flash.start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        auto* words = reinterpret_cast<std::uint16_t*>(answer.data());
        for (auto _ : state) {
            if (KLTCP_ReadBlock(flash.connection(), address, words, FlashImageWords) != 0) {
                state.SkipWithError("KLTCP_ReadBlock failed");
                return;
            }
        }
        if (words[FlashImageWords - 1] != static_cast<std::uint16_t>((FlashImageWords - 1) * 13)) {
            state.SkipWithError("the image read is not the device's");
        }
    } else {
        kvt::bench::RawLoopback raw(std::vector<std::uint8_t>(FlashImageBytes, 0x5A), RequestBytes);
        if (!raw.ready()) {
            state.SkipWithError("cannot open the loopback pair");
            return;
        }
        for (auto _ : state) {
            if (!raw.fetch(answer)) {
                state.SkipWithError("raw exchange failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FlashImageBytes));
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    // Prints the ratios of our times to the raw transfer's; false when a time is missing.
    bool printRatios() const {
        const auto reference = times_.find(Reference);
        if (reference == times_.end()) return false;
        std::printf("\n%-34s %14s %14s %8s\n", "64 KiB (wall time, us)", "ours", "raw loopback", "ratio");
        bool complete = true;
        for (const char* ours : {FlashImage, PlainMemory}) {
            const auto found = times_.find(ours);
            if (found == times_.end()) {
                complete = false;
                continue;
            }
            std::printf("%-34s %14.1f %14.1f %7.2fx\n", ours, found->second, reference->second,
                        found->second / reference->second);
        }
        std::printf("(ratio = our time / raw loopback time; target at most %.1f)\n", TargetRatio);
        return complete;
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {Reference, 0}, {FlashImage, FlashImageAddress}, {PlainMemory, PlainMemoryAddress}};
    for (const auto& [name, address] : cases) {
        benchmark::RegisterBenchmark(name, BlockRead, address)->Unit(benchmark::kMicrosecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.printRatios() ? 0 : 1;
}
