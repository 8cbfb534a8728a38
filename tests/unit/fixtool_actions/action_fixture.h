// What the tests of the tool's device actions share: a device link over one
// scripted device (its memory behaves as the simulator's device model), a
// fake clock, recorded log lines, answers and messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtool/action_context.h"
#include "fixtool/device_link.h"
#include "fixtool/memory_device_list.h"
#include "fixtool/tool_log.h"
#include "kvt/devsim/device_model.h"
#include "recording_ports.h"

namespace fixtool::testing {

// Time passes only when the action sleeps, plus `stepPerRead` at every look
// at the clock (for the loops that poll without a pause).
class FakeClock final : public ActionClock {
  public:
    std::uint32_t tickCount() override { return now += stepPerRead; }
    void sleep(std::uint32_t milliseconds) override {
        now += milliseconds;
        slept += milliseconds;
    }
    std::uint32_t now = 1000;
    std::uint32_t stepPerRead = 0;
    std::uint64_t slept = 0;
};

// One device as the link sees it. Memory words go through the simulator's
// device model; files are kept here; a fault hook can make any call fail.
class ScriptedDevice final : public DeviceLink {
  public:
    enum class Op {
        Register,
        Status,
        Call,
        LongName,
        ReadValue,
        WriteValue,
        ReadBlock,
        WriteBlock,
        ReadFile,
        WriteFile
    };
    // Returns a code to fail the call with it (nothing: the call goes on).
    using Fault =
        std::function<std::optional<std::int32_t>(Op op, std::uint32_t address, const std::string& path)>;

    explicit ScriptedDevice(kvt::devsim::DeviceConfig config);

    std::int32_t registerToNet(const std::string& portText, std::uint32_t& registration) override;
    std::int32_t unregisterFromNet(std::uint32_t registration) override;
    std::int32_t findDevices(std::span<KLTCP_SEARCH_ENTRY> entries, std::uint32_t registration,
                             std::int32_t mode) override;
    std::int32_t getStatus(std::uint32_t registration, const std::string& name,
                           std::span<std::uint8_t, KLTCP_STATUS_RECORD_SIZE> statusRecord,
                           std::uint32_t attempts, std::uint32_t timeoutMs,
                           KLTCP_RESOLVE_INFO& resolveInfo) override;
    std::int32_t getLongName(std::uint32_t connection,
                             std::span<char, kLongNameBufferSize> longName) override;
    std::int32_t call(std::uint32_t registration, const std::string& name, const std::string& portText,
                      std::uint32_t& connection) override;
    std::int32_t hangup(std::uint32_t connection) override;
    std::int32_t readValue(std::uint32_t connection, std::uint32_t address, std::uint16_t& value) override;
    std::int32_t writeValue(std::uint32_t connection, std::uint32_t address, std::uint16_t value) override;
    std::int32_t readBlock(std::uint32_t connection, std::uint32_t address,
                           std::span<std::uint16_t> words) override;
    std::int32_t writeBlock(std::uint32_t connection, std::uint32_t address,
                            std::span<const std::uint16_t> words, std::uint32_t mode) override;
    std::int32_t readFile(std::uint32_t connection, const std::string& devicePath, std::uint32_t offset,
                          std::span<char> buffer, std::uint32_t& received) override;
    std::int32_t writeFile(std::uint32_t connection, std::span<const char> data,
                           const std::string& devicePath) override;

    kvt::devsim::DeviceConfig config;
    kvt::devsim::DeviceMemory memory;
    std::map<std::string, std::string> files;
    Fault fault;
    // The answer to a reconfiguration command: this text (empty: a method
    // response with `config.selfstart_result`), none when `config.response` is off.
    std::string responseText;

    // Every single-word write, in order.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> valueWrites;
    std::vector<std::uint32_t> blockWrites;  // their addresses
    unsigned registrations = 0;
    unsigned unregistrations = 0;
    unsigned statusRequests = 0;
    std::uint32_t lastStatusTimeoutMs = 0;
    unsigned openConnections = 0;

  private:
    std::optional<std::int32_t> failure(Op op, std::uint32_t address = 0, const std::string& path = {});
    void takeMarker(const std::string& markerPath);
};

// The prefix of every message line with the clock of the fixture.
inline constexpr std::string_view kPrefix = "2013.02.03 14:05:09.042: ";

class ActionTest : public ::testing::Test {
  protected:
    ActionTest();
    ~ActionTest() override;

    // A device of the default kind: type 24, interface 6, firmware 2.6R3, a
    // defective program, idle.
    static kvt::devsim::DeviceConfig deviceConfig();
    ScriptedDevice& device() { return *device_; }
    void useDevice(kvt::devsim::DeviceConfig config) {
        device_ = std::make_unique<ScriptedDevice>(std::move(config));
    }
    ActionContext context();

    // A fresh folder of this test (the log files go there too).
    std::string testFolder() const { return folder_.string(); }
    // The log lines with the prefix taken off the lines that have it.
    std::vector<std::string> logLines() const;

    FakeClock clock;
    RecordingSink sink;
    ScriptedAnswers user;
    MemoryDeviceList devices;
    std::uint32_t statusTimeoutMs = 100;

  private:
    class FixedWallClock final : public WallClock {
      public:
        LocalDateTime now() const override { return {2013, 2, 3, 14, 5, 9, 42}; }
    };
    FixedWallClock wallClock_;
    std::filesystem::path folder_;
    std::unique_ptr<ScriptedDevice> device_;

  protected:
    ToolLog log;
};

}  // namespace fixtool::testing
