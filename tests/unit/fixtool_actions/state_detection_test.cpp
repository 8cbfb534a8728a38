// StateDetection and DeviceSearch over one scripted device of each kind.
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>

#include "action_fixture.h"
#include "fixtool/device_search.h"
#include "fixtool/device_words.h"

namespace fixtool::testing {
namespace {

using kvt::devsim::FlashProgram;
using ::testing::ElementsAre;
using Op = ScriptedDevice::Op;

// detect() runs StateDetection on a fresh context, with the arguments 3 and "KVT-X", and returns
// the state, preselect flag and device name it found.
class StateDetectionTest : public ActionTest {
  protected:
    DetectedState detect() {
        ActionContext action = context();
        return StateDetection(action, 3, "KVT-X");
    }
};

// Only the two defect rows preselect; the device name is known only after the long name has been
// read, so the type-23 row and the rows that fail at Status, Call, ReadValue or LongName give an
// empty name, while a ReadBlock failure keeps "Test".
TEST_F(StateDetectionTest, EachKindOfDeviceGetsItsState) {
    struct Case {
        const char* name;
        void (*change)(kvt::devsim::DeviceConfig&);
        Op failingOp;
        std::string state;
        bool preselect;
        std::string deviceName;
        std::vector<std::string> log;
    };
    // The detection never registers, so failing Register leaves every operation working in the
    // rows without a failure.
    const Op none = Op::Register;  // never called by the detection
    const std::vector<Case> cases = {
        {"defective",
         [](kvt::devsim::DeviceConfig&) {},
         none,
         "Fix required!",
         true,
         "Test",
         {"Detecting state of device KVT-X!", "Device needs to be fixed!"}},
        {"split defect",
         [](kvt::devsim::DeviceConfig& c) { c.pattern_split = true; },
         none,
         "Fix required!",
         true,
         "Test",
         {"Detecting state of device KVT-X!", "Device needs to be fixed!"}},
        {"patched",
         [](kvt::devsim::DeviceConfig& c) { c.program = FlashProgram::patched; },
         none,
         "OK!",
         false,
         "Test",
         {"Detecting state of device KVT-X!", "Device is already running fixed software!"}},
        {"unknown",
         [](kvt::devsim::DeviceConfig& c) { c.program = FlashProgram::unknown; },
         none,
         "Pattern not found!",
         false,
         "Test",
         {"Detecting state of device KVT-X!",
          "Pattern not found! Maybe the software is too new or too old!"}},
        {"running",
         [](kvt::devsim::DeviceConfig& c) { c.measurement = kvt::devsim::Measurement::running; },
         none,
         "Running",
         false,
         "Test",
         {"Detecting state of device KVT-X!", "Device is running a measurement!"}},
        {"connected",
         [](kvt::devsim::DeviceConfig& c) { c.connected_pc = "LABPC-07  "; },
         none,
         "Connected",
         false,
         "",
         {"Detecting state of device KVT-X!", "Device is connected to: LABPC-07!"}},
        {"type 23",
         [](kvt::devsim::DeviceConfig& c) { c.type = 23; },
         none,
         "OK!",
         false,
         "",
         {"Detecting state of device KVT-X!", "Device type 23 is not affected!"}},
        {"no status",
         [](kvt::devsim::DeviceConfig&) {},
         Op::Status,
         "Error",
         false,
         "",
         {"Detecting state of device KVT-X!", "Access to device failed: -3268!"}},
        {"no connection",
         [](kvt::devsim::DeviceConfig&) {},
         Op::Call,
         "Error",
         false,
         "",
         {"Detecting state of device KVT-X!", "Connection to device could not be established: -3268!"}},
        {"no state word",
         [](kvt::devsim::DeviceConfig&) {},
         Op::ReadValue,
         "Error",
         false,
         "",
         {"Detecting state of device KVT-X!", "Device state could not be read: -3268!"}},
        {"no long name",
         [](kvt::devsim::DeviceConfig&) {},
         Op::LongName,
         "Error",
         false,
         "",
         {"Detecting state of device KVT-X!", "Device name could not be read: -3268!"}},
        {"no flash",
         [](kvt::devsim::DeviceConfig&) {},
         Op::ReadBlock,
         "Error",
         false,
         "Test",
         {"Detecting state of device KVT-X!", "Device state could not be read: -3268!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = deviceConfig();
        c.change(config);
        useDevice(config);
        // Copying the operation lets the hook capture it by value, independent of the loop
        // variable.
        const Op failing = c.failingOp;
        // The hook makes exactly the row's operation return KLTCP_ERR_UNRESOLVED; every other
        // operation runs normally.
        device().fault = [failing](Op op, std::uint32_t, const std::string&) -> std::optional<std::int32_t> {
            if (op == failing) return KLTCP_ERR_UNRESOLVED;
            return std::nullopt;
        };
        sink.lines.clear();
        const DetectedState detected = detect();
        EXPECT_EQ(detected.state, c.state);
        EXPECT_EQ(detected.preselect, c.preselect);
        EXPECT_EQ(detected.deviceName, c.deviceName);
        EXPECT_EQ(logLines(), c.log);
        // Every row, including the ones that fail, must leave no connection open.
        EXPECT_EQ(device().openConnections, 0u);
        // Detection must not change the device: no value writes and no block writes, in any row.
        EXPECT_TRUE(device().valueWrites.empty() && device().blockWrites.empty())
            << "the detection only reads";
    }
}

class DeviceSearchTest : public ActionTest {
  protected:
    // A nullopt folder makes DeviceSearch search the network; a folder makes it read the device
    // list file in that folder.
    std::int32_t search(bool preselect, const std::optional<std::string>& folder) {
        ActionContext action = context();
        return DeviceSearch(action, devices, preselect, folder);
    }
};

// The "old" row is removed before the search, so the table holds only the one device found; the
// log ends with an empty line, and the device is unregistered once.
TEST_F(DeviceSearchTest, NetworkSearchListsAndDetectsEachDevice) {
    devices.addRow("old", "old", "OK!");
    search(true, std::nullopt);
    ASSERT_EQ(devices.rowCount(), 1u);
    EXPECT_EQ(devices.text(0, DeviceColumn::DeviceName), "Test");
    EXPECT_EQ(devices.text(0, DeviceColumn::NetworkName), "KVT-FIX1");
    EXPECT_EQ(devices.text(0, DeviceColumn::State), "Fix required!");
    EXPECT_TRUE(devices.isChecked(0));
    EXPECT_THAT(logLines(), ElementsAre("Network search started!", "Detecting state of device KVT-FIX1!",
                                        "Device needs to be fixed!", ""));
    EXPECT_EQ(device().unregistrations, 1u);
}

TEST_F(DeviceSearchTest, WithoutPreselectNothingIsChecked) {
    search(false, std::nullopt);
    ASSERT_EQ(devices.rowCount(), 1u);
    EXPECT_FALSE(devices.isChecked(0));
}

// A failed registration returns its code at once; the log still ends with the empty line.
TEST_F(DeviceSearchTest, FailedRegistrationEndsTheSearch) {
    device().fault = [](Op op, std::uint32_t, const std::string&) -> std::optional<std::int32_t> {
        if (op == Op::Register) return KLTCP_ERR_NOSOCKETLIB;
        return std::nullopt;
    };
    EXPECT_EQ(search(true, std::nullopt), KLTCP_ERR_NOSOCKETLIB);
    EXPECT_THAT(logLines(), ElementsAre("Network search started!", "Network failed: -3491!", ""));
}

// The file mixes a CRLF line end, an empty line and a last line without a line end; each of the
// three lines gives one Status request, and the empty one fails here.
TEST_F(DeviceSearchTest, DeviceListFileNamesTheDevicesLineByLine) {
    const std::string folder = testFolder();
    const std::string path = folder + "/" + kDeviceListFileName;
    std::ofstream(path, std::ios::binary) << "KVT-FIX1\r\n\n127.0.0.9";
    int statusCalls = 0;
    device().fault = [&](Op op, std::uint32_t, const std::string&) -> std::optional<std::int32_t> {
        if (op == Op::Status && ++statusCalls == 2) return KLTCP_ERR_UNRESOLVED;  // the empty line
        return std::nullopt;
    };

    search(true, folder);

    ASSERT_EQ(devices.rowCount(), 3u);
    // The rows are sorted by device name, so the failed entry, which has no device name, comes
    // first.
    EXPECT_EQ(devices.text(0, DeviceColumn::NetworkName), "");  // unreachable: no device name, sorts first
    EXPECT_EQ(devices.text(0, DeviceColumn::State), "Error");
    EXPECT_EQ(devices.text(1, DeviceColumn::NetworkName), "KVT-FIX1");
    EXPECT_EQ(devices.text(2, DeviceColumn::NetworkName), "127.0.0.9");
    EXPECT_TRUE(devices.isChecked(1) && devices.isChecked(2));
    EXPECT_EQ(logLines().front(), "Device list found!");
    EXPECT_EQ(statusCalls, 3);
}

// An empty list file gives no entries and so no Status requests; it does not fall back to a
// network search.
TEST_F(DeviceSearchTest, EmptyDeviceListFileMakesNoSearch) {
    const std::string folder = testFolder();
    const std::string path = folder + "/" + kDeviceListFileName;
    std::ofstream(path, std::ios::binary).flush();
    search(true, folder);
    EXPECT_EQ(devices.rowCount(), 0u);
    EXPECT_THAT(logLines(), ElementsAre("Device list found!", ""));
    EXPECT_EQ(device().statusRequests, 0u);
}

}  // namespace
}  // namespace fixtool::testing
