// A search answered by 500 simulated devices at once: every device must be
// listed (none lost to a full receive buffer, none twice), and the time is
// set beside the protocol's minimum for such a fleet: one pass that ends 30 ms
// after the last answer, then three silent passes of 1500 ms.
#include <benchmark/benchmark.h>
#include <kltcp20.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/simulator.h"
#include "private_network.h"

namespace {

constexpr int FleetSize = 500;
constexpr double ProtocolMinimumMs = 30 + 3 * 1500;

// Devices 127.0.0.2 onwards, named Bench0000 ...
kvt::devsim::Fleet fleetOf(int size) {
    kvt::devsim::Fleet fleet;
    for (int i = 0; i < size; ++i) {
        kvt::devsim::DeviceConfig device;
        char name[17];
        std::snprintf(name, sizeof name, "Bench%04d", i);
        device.name = name;
        device.long_name = std::string("Bench device number ") + std::to_string(i);
        device.type = 24;
        const unsigned host = 2 + static_cast<unsigned>(i);
        const unsigned char bytes[4] = {127, 0, static_cast<unsigned char>(host >> 8),
                                        static_cast<unsigned char>(host & 0xFF)};
        std::memcpy(&device.address_net, bytes, 4);
        fleet.devices.push_back(device);
    }
    return fleet;
}

std::unique_ptr<kvt::devsim::Simulator> startFleet(std::string& error) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> highPort(20000, 59999);
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto simulator = std::make_unique<kvt::devsim::Simulator>(
            fleetOf(FleetSize), kvt::devsim::device_protocol(),
            kvt::devsim::SimulatorOptions{.port = static_cast<uint16_t>(highPort(random))});
        if (simulator->start(error)) return simulator;
    }
    return nullptr;
}

// How many devices are heard after one search request that nobody confirms:
// all of them, unless answers are lost (for example to a full receive buffer)
// and have to come again in a later pass.
int answersToOneRequest(uint32_t registration) {
    const unsigned char request[6] = {0x23, 0x14, 1, 0, 0xFF, 0xFF};  // a sequence number no search uses yet
    if (NetSendDatagram(registration, request, sizeof request) != 0) return -1;
    std::set<std::string> heard;
    unsigned char answer[64];
    uint16_t received = 0;
    while (NetReceiveDatagram(registration, answer, sizeof answer, &received, nullptr, nullptr, 500) == 0) {
        if (received == 60 && answer[2] == 2)
            heard.emplace(reinterpret_cast<char*>(answer + 10),
                          strnlen(reinterpret_cast<char*>(answer + 10), 16));
    }
    return static_cast<int>(heard.size());
}

void SearchOfFiveHundredDevices(benchmark::State& state) {
    if (!kvt::bench::inPrivateNetwork()) {
        state.SkipWithError("broadcasts only inside scripts/isolated.sh");
        return;
    }
    std::string error;
    auto simulator = startFleet(error);
    if (!simulator) {
        state.SkipWithError(("cannot start the fleet: " + error).c_str());
        return;
    }
    uint32_t registration = 0;
    if (KLTCP_RegisterToNet(std::to_string(simulator->port()).c_str(), &registration) != 0) {
        state.SkipWithError("cannot register");
        return;
    }
    const int heardAtOnce = answersToOneRequest(registration);
    const int32_t mode = static_cast<int32_t>(state.range(0));
    std::vector<KLTCP_SEARCH_ENTRY> entries(FleetSize);
    double totalMs = 0;
    int32_t found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        found = KLTCP_FindAlluNodyraNames(entries.data(), FleetSize, registration, mode);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        totalMs += ms;
        state.SetIterationTime(ms / 1000);
    }
    std::set<std::string> names;
    for (int32_t i = 0; i < found; ++i) names.emplace(entries[i].name, strnlen(entries[i].name, 16));
    KLTCP_UnRegisterFromNet(registration);
    if (found != FleetSize || names.size() != static_cast<std::size_t>(FleetSize)) {
        state.SkipWithError(("listed " + std::to_string(found) + " devices (" + std::to_string(names.size()) +
                             " names), not " + std::to_string(FleetSize))
                                .c_str());
    }
    const double meanMs = totalMs / static_cast<double>(state.iterations());
    state.counters["found"] = found;
    state.counters["heard_at_once"] = heardAtOnce;
    state.counters["search_ms"] = meanMs;
    state.counters["protocol_minimum_ms"] = ProtocolMinimumMs;
    state.counters["ratio_to_minimum"] = meanMs / ProtocolMinimumMs;
}

// Mode 0 confirms each answer to its device, mode 1 by broadcast.
BENCHMARK(SearchOfFiveHundredDevices)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
