// "Search devices" and "Preselect devices" against the simulator: the State
// column of the default fleet, and the device list file beside the library.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "fix_tool_fixture.h"
#include "fixtool/library_directory.h"
#include "kvt/devsim/device_model.h"

namespace fixtool::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

using SearchTest = FixToolTest;

// The search runs with preselect on over the default fleet, where each device shows one simulated
// condition.
TEST_F(SearchTest, StateColumnShowsWhatEachDeviceOfTheDefaultFleetCallsFor) {
    start(defaultFleetText());
    tool().searchDevices(true);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"KVT-FIX1", "Fix required!"},
        {"KVT-OK1", "OK!"},
        {"KVT-NEW1", "Pattern not found!"},
        {"KVT-RUN1", "Running"},
        {"KVT-BUSY1", "Connected"},
        {"KVT-ERR1", "Error"},
        {"KVT-T23", "OK!"},
    };
    // Every fleet device gets a row, including the one whose state read failed.
    EXPECT_EQ(devices.rowCount(), expected.size());
    for (const auto& [name, state] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(stateOf(name), state);
        // With preselect, exactly the rows whose state is "Fix required!" end up checked.
        EXPECT_EQ(checkedOf(name), state == "Fix required!");
    }
    // Devicename holds the long name up to its first blank.
    EXPECT_EQ(devices.text(0, DeviceColumn::DeviceName), "Climate");
    // Row 0 is KVT-OK1, whose long name is "Climate chamber", so the rows are not in fleet order.
    EXPECT_EQ(devices.text(0, DeviceColumn::NetworkName), "KVT-OK1");

    const auto lines = logLines();
    EXPECT_EQ(lines.front(), "Network search started!");
    // The log starts with the search line and ends with an empty line.
    EXPECT_EQ(lines.back(), "");
    // logFrom returns the named line and the line after it, so each device's "Detecting" line must
    // be followed directly by its verdict.
    EXPECT_THAT(logFrom("Detecting state of device KVT-FIX1!", 2),
                ElementsAre("Detecting state of device KVT-FIX1!", "Device needs to be fixed!"));
    EXPECT_THAT(
        logFrom("Detecting state of device KVT-OK1!", 2),
        ElementsAre("Detecting state of device KVT-OK1!", "Device is already running fixed software!"));
    EXPECT_THAT(logFrom("Detecting state of device KVT-NEW1!", 2),
                ElementsAre("Detecting state of device KVT-NEW1!",
                            "Pattern not found! Maybe the software is too new or too old!"));
    EXPECT_THAT(logFrom("Detecting state of device KVT-RUN1!", 2),
                ElementsAre("Detecting state of device KVT-RUN1!", "Device is running a measurement!"));
    EXPECT_THAT(logFrom("Detecting state of device KVT-BUSY1!", 2),
                ElementsAre("Detecting state of device KVT-BUSY1!", "Device is connected to: LABPC-07!"));
    EXPECT_THAT(logFrom("Detecting state of device KVT-T23!", 2),
                ElementsAre("Detecting state of device KVT-T23!", "Device type 23 is not affected!"));
    const auto error = logFrom("Detecting state of device KVT-ERR1!", 2);
    ASSERT_EQ(error.size(), 2u);
    // Only the prefix is checked; the error number after the minus sign is not fixed.
    EXPECT_TRUE(error[1].starts_with("Device state could not be read: -")) << error[1];

    // The search only looks: nothing on any device was changed.
    EXPECT_EQ(device("KVT-RUN1").memory().peek(kvt::devsim::kStateWord), kvt::devsim::kStateMeasuring);
    // Both values are checked after the search, so a search that wrote to a device or restarted it
    // would fail here.
    EXPECT_EQ(device("KVT-FIX1").memory().peek(kvt::devsim::kModelRestarts), 0);

    tool().preselect(false);
    // preselect(false) clears every check, whatever the row's state.
    for (const auto& [name, state] : expected) EXPECT_FALSE(checkedOf(name)) << name;
    tool().preselect(true);
    // preselect(true) checks the "Fix required!" rows again and leaves every other row unchecked.
    for (const auto& [name, state] : expected) EXPECT_EQ(checkedOf(name), state == "Fix required!") << name;
}

// DeviceList.txt beside the library for the time of a test; a file that is
// there already is never touched.
class DeviceListFile {
  public:
    explicit DeviceListFile(const std::string& lines) : path_(fs::path(KVT_BIN_DIR) / "DeviceList.txt") {
        // A file that already exists is left alone: created_ stays false, so the destructor does
        // not remove it.
        if (fs::exists(path_)) return;
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // whole before the search reads it.
        std::ofstream(path_, std::ios::binary) << lines;
        created_ = true;
    }
    ~DeviceListFile() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (created_) fs::remove(path_, ignored);
    }
    bool created() const { return created_; }

  private:
    fs::path path_;
    bool created_ = false;
};

// The list file names three devices, including KVT-GONE1, which drops datagrams.
TEST_F(SearchTest, DeviceListFileBesideTheLibraryNamesTheDevicesWithoutASearch) {
    start(R"(
[device]
name = KVT-FIX1
long_name = Test bench hall 1
type = 24
address = 127.0.0.2
firmware = 2.6R3 SP1 (12.03.2011)
build = 40100
program = defective

[device]
name = KVT-OK1
long_name = Climate chamber
type = 25
address = 127.0.0.3
program = patched

[device]
name = KVT-GONE1
type = 24
address = 127.0.0.10
datagram_drop = yes
)");
    const auto folder = deviceLinkDirectory();
    ASSERT_TRUE(folder);
    // The file is only seen by the tool if the library folder is KVT_BIN_DIR.
    ASSERT_TRUE(fs::equivalent(*folder, KVT_BIN_DIR)) << *folder;
    const DeviceListFile file("KVT-FIX1\nKVT-OK1\nKVT-GONE1\n");
    // A file that was there before would hold unknown names, so the row expectations below would
    // not hold.
    ASSERT_TRUE(file.created()) << "a DeviceList.txt lies in " KVT_BIN_DIR " already";

    tool().searchDevices(true);

    ASSERT_EQ(devices.rowCount(), 3u);
    // KVT-GONE1 has no long name in the fleet, so its device name is empty and its row sorts
    // first.
    EXPECT_EQ(devices.text(0, DeviceColumn::DeviceName), "");
    EXPECT_EQ(devices.text(0, DeviceColumn::NetworkName), "KVT-GONE1");
    EXPECT_EQ(devices.text(0, DeviceColumn::State), "Error");
    EXPECT_EQ(devices.text(1, DeviceColumn::DeviceName), "Climate");
    EXPECT_EQ(devices.text(1, DeviceColumn::State), "OK!");
    EXPECT_EQ(devices.text(2, DeviceColumn::DeviceName), "Test");
    EXPECT_EQ(devices.text(2, DeviceColumn::State), "Fix required!");
    // Only KVT-FIX1, in row 2, is checked, because it is the only row whose state is "Fix
    // required!".
    EXPECT_TRUE(devices.isChecked(2));
    EXPECT_FALSE(devices.isChecked(0) || devices.isChecked(1));
    const auto lines = logLines();
    EXPECT_EQ(lines.front(), "Device list found!");
    // With the list file present, no network search runs at all.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Network search started!"), 0);
    EXPECT_THAT(logFrom("Detecting state of device KVT-GONE1!", 2),
                ElementsAre("Detecting state of device KVT-GONE1!", "Access to device failed: -3268!"));
}

}  // namespace
}  // namespace fixtool::testing
