// The tool's core end to end: FixTool over the linked device link library,
// against a fleet of simulated devices started in-process on a free port.
// Runs only inside scripts/isolated.sh (the tests skip themselves outside).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtool/fix_tool.h"
#include "fixtool/memory_device_list.h"
#include "kvt/devsim/simulator.h"
#include "recording_ports.h"

namespace fixtool::testing {

// Virtual time for the tool's long waits: a sleep moves the clock on at
// once and gives the simulator's threads a moment of real time.
class FastClock final : public ActionClock {
  public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t milliseconds) override;
    std::uint64_t slept = 0;
    // Virtual time also passes at every look at the clock, for the loops
    // that poll without a pause (the flash erase).
    std::uint32_t stepPerTick = 0;

  private:
    std::uint32_t virtualMs_ = 0;
};

class FixToolTest : public ::testing::Test {
  protected:
    // Outside the private network every test is skipped here: a skip inside
    // start(), called from a test body, would let the body go on.
    void SetUp() override;
    // The simulated devices of `fleetText`; `fastClock`: the tool's waits run
    // on virtual time.
    void start(const std::string& fleetText, bool fastClock = false);
    void TearDown() override;

    FixTool& tool() { return *tool_; }
    FastClock& fastClock() { return fastClock_; }
    // Where the log files (and the flash backup files) go.
    const std::filesystem::path& logFolder() const { return logFolder_; }
    kvt::devsim::Device& device(const std::string& name);
    // The log lines with the time-stamp prefix taken off.
    std::vector<std::string> logLines() const;
    // The lines from the first that equals `first` on, `count` of them.
    std::vector<std::string> logFrom(const std::string& first, std::size_t count) const;
    // A checked "Fix required!" row for the device.
    void listForFix(const std::string& networkName);
    std::string stateOf(const std::string& networkName) const;
    bool checkedOf(const std::string& networkName) const;

    MemoryDeviceList devices;
    RecordingSink sink;
    ScriptedAnswers user;

  private:
    class FixedWallClock final : public WallClock {
      public:
        LocalDateTime now() const override { return {2013, 2, 3, 14, 5, 9, 42}; }
    };
    std::optional<std::size_t> rowOf(const std::string& networkName) const;

    FixedWallClock wallClock_;
    FastClock fastClock_;
    std::filesystem::path logFolder_;
    std::unique_ptr<ToolLog> log_;
    std::unique_ptr<kvt::devsim::Simulator> simulator_;
    std::unique_ptr<FixTool> tool_;
};

// The default fleet file of the simulator.
std::string defaultFleetText();

}  // namespace fixtool::testing
