// Reading a 1 MiB file from a simulated device through libkltcp20 (one
// KLTCP_ReadFileToMem of the whole file, and KLTCP_CopyKLFile in reads of
// 8186 bytes into a local file), beside the same bytes sent over a plain
// loopback TCP connection. Each device benchmark reports its time as a ratio
// to the raw transfer ("x_raw") and to the raw exchange in reads of 8192
// bytes ("x_raw_reads"), all with the same placement of their threads: on
// one CPU, or the serving threads on another CPU than the caller.
#include <benchmark/benchmark.h>
#include <kltcp20.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/simulator.h"
#include "private_network.h"
#include "cpu_placement.h"
#include "raw_loopback.h"

namespace {

constexpr std::uint32_t FileBytes = 1 << 20;
constexpr const char* DevicePath = "/mnt/intern/bench.bin";
// A file read request for DevicePath, and its answer: a 6-byte piece header
// and 8186 bytes of the file; 129 of them carry the whole file.
constexpr std::size_t ReadRequestBytes = 36;
constexpr std::size_t ReadAnswerBytes = 8192;
constexpr int ReadsPerFile = (FileBytes + 8185) / 8186;

std::vector<std::uint8_t> fileContents() {
    std::mt19937 random(1);
    std::vector<std::uint8_t> bytes(FileBytes);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// One device with the file, a connection to it, and the raw reference; set up
// once per placement, with the serving threads started on the server CPU.
struct Bench {
    std::unique_ptr<kvt::devsim::Simulator> simulator;
    std::uint32_t registration = 0;
    std::uint32_t connection = KLTCP_NO_CONNECTION;
    std::unique_ptr<kvt::bench::RawLoopback> raw;
    // The exchange pattern of KLTCP_CopyKLFile on a raw pair: one request of
    // a file read for every answer of at most 8192 bytes.
    std::unique_ptr<kvt::bench::RawLoopback> rawReads;
    std::string localCopy;
    kvt::bench::CpuPair cpus;
    std::string error;
    double rawSecondsPerRead = 0;
    double rawSecondsInReads = 0;

    explicit Bench(kvt::bench::CpuPair placedOn) : cpus(placedOn) {
        const kvt::bench::CpuPin serverSide(cpus.server);
        if (!serverSide.pinned()) {
            error = "cannot pin the thread to a CPU";
            return;
        }
        const auto contents = fileContents();
        raw = std::make_unique<kvt::bench::RawLoopback>(contents);
        rawReads = std::make_unique<kvt::bench::RawLoopback>(std::vector<std::uint8_t>(ReadAnswerBytes, 0x5A),
                                                             ReadRequestBytes);
        kvt::devsim::DeviceConfig device;
        device.name = "Bench1";
        device.type = 25;
        const unsigned char address[4] = {127, 0, 0, 41};
        std::memcpy(&device.address_net, address, 4);
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 20 && !simulator; ++attempt) {
            auto started = std::make_unique<kvt::devsim::Simulator>(
                kvt::devsim::Fleet{{device}}, kvt::devsim::device_protocol(),
                kvt::devsim::SimulatorOptions{.port = static_cast<std::uint16_t>(20000 + random() % 40000)});
            if (started->start(error)) simulator = std::move(started);
        }
        if (!simulator) return;
        const auto file = simulator->device("Bench1")->files().resolve(DevicePath);
        std::filesystem::create_directories(file->parent_path());
        std::ofstream(*file, std::ios::binary)
            .write(reinterpret_cast<const char*>(contents.data()), FileBytes);
        localCopy = (simulator->root() / "local-copy.bin").string();
        const std::string port = std::to_string(simulator->port());
        if (KLTCP_RegisterToNet(port.c_str(), &registration) != KLTCP_OK ||
            NetCall(registration, "127.0.0.41", port.c_str(), &connection) != KLTCP_OK) {
            error = "cannot connect to the simulated device";
        }
    }
    ~Bench() {
        if (connection != KLTCP_NO_CONNECTION) NetHangup(connection);
        KLTCP_UnRegisterFromNet(registration);
    }
    bool usable(benchmark::State& state) {
        if (!kvt::bench::inPrivateNetwork()) {
            state.SkipWithError("runs only inside scripts/isolated.sh");
            return false;
        }
        if (!simulator || !error.empty() || !raw || !raw->ready() || !rawReads->ready()) {
            state.SkipWithError(("no set-up: " + error).c_str());
            return false;
        }
        return true;
    }
};

// Only placements that this machine's CPUs allow are registered (main).
Bench& bench(kvt::bench::Placement placement) {
    static std::map<kvt::bench::Placement, std::unique_ptr<Bench>> instances;
    auto& instance = instances[placement];
    if (!instance) instance = std::make_unique<Bench>(*kvt::bench::cpusFor(placement));
    return *instance;
}

// Times `read` per iteration on the caller's CPU; false ends the run with an error.
template <class Read>
double timeReads(benchmark::State& state, const Bench& b, Read&& read) {
    const kvt::bench::CpuPin callerSide(b.cpus.caller);
    if (!callerSide.pinned()) {
        state.SkipWithError("cannot pin the caller to its CPU");
        return 0;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!read()) {
            state.SkipWithError("the read failed");
            return 0;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileBytes);
    return seconds / static_cast<double>(state.iterations());
}

// x_raw: to the whole file in one raw exchange; x_raw_reads: to the raw
// exchanges in reads of 8192 bytes (the round trips that reads in pieces
// cannot avoid).
void reportRatio(benchmark::State& state, const Bench& b, double secondsPerRead) {
    if (b.rawSecondsPerRead > 0) state.counters["x_raw"] = secondsPerRead / b.rawSecondsPerRead;
    if (b.rawSecondsInReads > 0) state.counters["x_raw_reads"] = secondsPerRead / b.rawSecondsInReads;
}

void RawLoopbackTransfer(benchmark::State& state, kvt::bench::Placement placement) {
    Bench& b = bench(placement);
    if (!b.usable(state)) return;
    std::vector<std::uint8_t> buffer(FileBytes);
    b.rawSecondsPerRead = timeReads(state, b, [&] { return b.raw->fetch(buffer); });
}

void RawLoopbackInReads(benchmark::State& state, kvt::bench::Placement placement) {
    Bench& b = bench(placement);
    if (!b.usable(state)) return;
    std::vector<std::uint8_t> buffer(ReadAnswerBytes);
    b.rawSecondsInReads = timeReads(state, b, [&] {
        for (int read = 0; read < ReadsPerFile; ++read) {
            if (!b.rawReads->fetch(buffer)) return false;
        }
        return true;
    });
}

void ReadFileToMemWholeFile(benchmark::State& state, kvt::bench::Placement placement) {
    Bench& b = bench(placement);
    if (!b.usable(state)) return;
    std::vector<std::uint8_t> buffer(FileBytes);
    reportRatio(state, b, timeReads(state, b, [&] {
                    std::uint32_t length = FileBytes;
                    return KLTCP_ReadFileToMem(b.connection, DevicePath, 0, buffer.data(), &length) ==
                               KLTCP_OK &&
                           length == FileBytes;
                }));
}

void CopyKLFileToLocalFile(benchmark::State& state, kvt::bench::Placement placement) {
    Bench& b = bench(placement);
    if (!b.usable(state)) return;
    reportRatio(state, b, timeReads(state, b, [&] {
                    return KLTCP_CopyKLFile(b.connection, DevicePath, b.localCopy.c_str()) == KLTCP_OK;
                }));
}

}  // namespace

int main(int argc, char** argv) {
    using kvt::bench::Placement;
    using Benchmark = void (*)(benchmark::State&, Placement);
    // The references first, so that the others can be set beside them.
    const std::pair<const char*, Benchmark> benchmarks[] = {{"RawLoopbackTransfer", RawLoopbackTransfer},
                                                            {"RawLoopbackInReads", RawLoopbackInReads},
                                                            {"ReadFileToMemWholeFile", ReadFileToMemWholeFile},
                                                            {"CopyKLFileToLocalFile", CopyKLFileToLocalFile}};
    for (const Placement placement : {Placement::SameCpu, Placement::SplitCpus}) {
        if (!kvt::bench::cpusFor(placement)) continue;  // too few CPUs here
        for (const auto& [name, run] : benchmarks) {
            const std::string fullName = std::string(name) + "/" + kvt::bench::placementName(placement);
            benchmark::RegisterBenchmark(fullName.c_str(), run, placement)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
