/*
 * Runs the fix tool end to end against simulated devices. SetUp skips every test outside the
 * private network. start() runs the fleet on a free port, creates a temporary log folder and wires
 * FixTool to the log, the recording sink, the in-memory device list, the scripted user and either
 * the virtual or the system clock. TearDown releases these in reverse. The remaining helpers read
 * the sink's lines without their time stamp and look up device rows by network name.
 */
#include "fix_tool_fixture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace fixtool::testing {
namespace {

namespace fs = std::filesystem;

// This is the prefix the log puts on each line from the fixed wall clock. logLines() strips it so
// the tests can compare bare text.
constexpr std::string_view kPrefix = "2013.02.03 14:05:09.042: ";

}  // namespace

std::uint32_t FastClock::tickCount() {
    // Every look at the clock moves time on by stepPerTick. At 0 the clock only advances when the
    // tool sleeps.
    virtualMs_ += stepPerTick;
    return virtualMs_;
}

void FastClock::sleep(std::uint32_t milliseconds) {
    virtualMs_ += milliseconds;
    slept += milliseconds;
    // The virtual time jumps by the full amount, but real sleep is capped at 2 ms. A 20000 ms wait
    // therefore costs 2 ms of real time while still letting the simulator's threads run.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint32_t>(milliseconds, 2)));
}

std::string defaultFleetText() {
    std::ifstream file(KVT_DEFAULT_FLEET);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void FixToolTest::SetUp() {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
}

void FixToolTest::start(const std::string& fleetText, bool fastClock) {
    std::string error;
    simulator_ = kvt::test::startOnFreePort(fleetText, error);
    ASSERT_TRUE(simulator_) << error;

    std::string pattern = (fs::temp_directory_path() / "fixtool-e2e-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern string itself
    // becomes the folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    logFolder_ = pattern;
    log_ = std::make_unique<ToolLog>(wallClock_,
                                     [this] { return std::optional<std::string>(logFolder_.string()); });
    ActionClock& clock = fastClock ? static_cast<ActionClock&>(fastClock_) : systemActionClock();
    tool_ = std::make_unique<FixTool>(*log_, sink, devices, user, user, clock);
    // The simulator chooses a free port, so the tool must be told which port the devices listen
    // on.
    tool_->setDevicePort(std::to_string(simulator_->port()));
}

void FixToolTest::TearDown() {
    // The tool is destroyed first because it refers to the log, sink, device list, user and clock.
    // The log is closed before its folder is removed.
    tool_.reset();
    if (log_) log_->closeToolLog();
    if (simulator_) simulator_->stop();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during teardown.
    if (!logFolder_.empty()) fs::remove_all(logFolder_, ignored);
}

kvt::devsim::Device& FixToolTest::device(const std::string& name) {
    kvt::devsim::Device* found = simulator_->device(name);
    if (found == nullptr) throw std::runtime_error("no device " + name);
    return *found;
}

std::vector<std::string> FixToolTest::logLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : sink.lines)
        lines.push_back(line.starts_with(kPrefix) ? line.substr(kPrefix.size()) : line);
    return lines;
}

std::vector<std::string> FixToolTest::logFrom(const std::string& first, std::size_t count) const {
    const std::vector<std::string> lines = logLines();
    auto start = std::find(lines.begin(), lines.end(), first);
    // When `first` is missing, `start` is the end iterator, 0 lines are available and the result
    // is empty. Otherwise `count` is clipped to the lines that remain.
    const auto available = static_cast<std::size_t>(lines.end() - start);
    return std::vector<std::string>(start, start + static_cast<std::ptrdiff_t>(std::min(count, available)));
}

void FixToolTest::listForFix(const std::string& networkName) {
    const std::size_t row = devices.addRow(networkName, networkName, "Fix required!");
    // A failed ASSERT here returns only from this helper, and the test body goes on.
    ASSERT_TRUE(devices.setChecked(row, true));
}

std::optional<std::size_t> FixToolTest::rowOf(const std::string& networkName) const {
    for (std::size_t row = 0; row < devices.rowCount(); ++row) {
        if (devices.text(row, DeviceColumn::NetworkName) == networkName) return row;
    }
    return std::nullopt;
}

std::string FixToolTest::stateOf(const std::string& networkName) const {
    const auto row = rowOf(networkName);
    // "<no row>" means the device was never listed. "?" means it has a row but no state text.
    return row ? devices.text(*row, DeviceColumn::State).value_or("?") : "<no row>";
}

bool FixToolTest::checkedOf(const std::string& networkName) const {
    const auto row = rowOf(networkName);
    return row && devices.isChecked(*row);
}

}  // namespace fixtool::testing
