// The flash copy of a fix run on a scripted device: no erase without a backup
// file, the last step's choice between the patched and the original image,
// the restart over a new connection, and a halted device never passing on a
// patched flash alone.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "action_fixture.h"
#include "fixtool/device_fix.h"
#include "fixtool/device_words.h"
#include "fixtool/flash_backup.h"

namespace fixtool::testing {
namespace {

namespace fs = std::filesystem;
using kvt::devsim::FlashProgram;
using ::testing::Contains;
using ::testing::Not;
using Op = ScriptedDevice::Op;

// fixSelected adds one checked fix-required row for KVT-FIX1 and runs the selected-devices fix.
// sector reads the whole program image back from the simulated flash. backupPath is where the
// backup file is expected, named from the device and a time stamp.
class FlashCopyTest : public ActionTest {
  protected:
    FixSummary fixSelected() {
        const std::size_t row = devices.addRow("Test", "KVT-FIX1", "Fix required!");
        EXPECT_TRUE(devices.setChecked(row, true));
        ActionContext action = context();
        return DeviceFixRunSelected(action, devices);
    }
    std::vector<std::uint16_t> sector() {
        std::vector<std::uint16_t> words(kProgramImageWords);
        device().memory.read_block(kProgramSectorAddress, words);
        return words;
    }
    std::string backupPath() const { return testFolder() + "/KVT-FIX1_2013-02-03_14-05-09_flash.bin"; }
    // The image a defective device starts with; failed runs must leave the flash equal to it.
    const kvt::devsim::ProgramImage original =
        kvt::devsim::program_image(FlashProgram::defective, FlashProgram::defective, false);
};

TEST_F(FlashCopyTest, NoEraseWithoutABackupFile) {
    fs::remove_all(testFolder());  // the log's folder is gone: no backup can be written there
    FixCandidate candidate{"KVT-FIX1", 0};
    ActionContext action = context();
    // The procedure runs directly on one candidate. Its result records the unusable backup file,
    // the log shows the code -70, and the model counts no erase.
    DeviceFixProcedure(action, 3, {&candidate}, devices, FixMode::Selected);
    EXPECT_EQ(candidate.result, kBackupFileUnusable);
    EXPECT_THAT(logLines(), Contains("Flash backup could not be written, the flash is left alone: -70!"));
    EXPECT_EQ(device().memory.peek(kvt::devsim::kModelErases), 0);
    EXPECT_EQ(sector(), original.flash);
    EXPECT_TRUE(device().valueWrites.empty()) << "not even halted";
}

TEST_F(FlashCopyTest, LastStepWritesTheOriginalImageWhenThePatchedOneDoesNotTake) {
    unsigned sectorWrites = 0;
    // Five tries and the last step's patched image fail; the original image takes.
    device().fault = [&](Op op, std::uint32_t address, const std::string&) -> std::optional<std::int32_t> {
        if (op == Op::WriteBlock && address == kProgramSectorAddress && ++sectorWrites <= kMaxTries + 1)
            return KLTCP_ERR_CLOSED;
        return std::nullopt;
    };
    const FixSummary summary = fixSelected();
    EXPECT_EQ(summary.failed, 1u);
    const auto lines = logLines();
    // The first failed write is followed by one "writing again" line for each further try, four in
    // all.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Flash is not whole, writing the patched image again from the copy!"),
              4);
    EXPECT_THAT(lines, Contains("Writing the original image back from the copy!"));
    EXPECT_THAT(lines, Contains("Device KVT-FIX1: fail! Flash holds the original image!"));
    EXPECT_EQ(sector(), original.flash);
    EXPECT_EQ(device().memory.peek(kvt::devsim::kModelHalted), 0) << "never halted";
    // The backup holds kProgramImageWords 16-bit words, low byte first. Its first word is rebuilt
    // from two bytes and must equal the original flash's first word.
    std::ifstream backup(backupPath(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(backup), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), kProgramImageWords * 2);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]) | (static_cast<std::uint8_t>(bytes[1]) << 8), original.flash[0]);
}

TEST_F(FlashCopyTest, LostHaltAnswerIsFollowedByARestartOverANewConnection) {
    bool failedOnce = false;
    // On the first halt request only, the halt code still reaches memory, but the call reports a
    // closed connection. The device is halted while the tool sees a failure.
    device().fault = [&](Op op, std::uint32_t address, const std::string&) -> std::optional<std::int32_t> {
        if (op == Op::WriteValue && address == kHaltRequestAddress && !failedOnce) {
            failedOnce = true;
            device().memory.write(kHaltRequestAddress, kHaltCode);  // taken, but the connection is lost
            return KLTCP_ERR_CLOSED;
        }
        return std::nullopt;
    };
    const FixSummary summary = fixSelected();
    EXPECT_EQ(summary.passed, 1u);
    const auto lines = logLines();
    // The two lines right after the failure are checked by position, so the restart directly
    // follows the lost answer.
    const auto lost = std::find(lines.begin(), lines.end(), "Communication failed: -3454!");
    ASSERT_NE(lost, lines.end());
    EXPECT_EQ(*(lost + 1), "Restarting the processor over a new connection!");
    EXPECT_EQ(*(lost + 2), "Firmware restarted!");
    EXPECT_EQ(device().memory.peek(kvt::devsim::kModelHalted), 0);
    EXPECT_EQ(device().memory.peek(kvt::devsim::kModelErases), 1);
    // The run passes after one erase, the device ends up not halted, and no connection is left
    // open.
    EXPECT_EQ(device().openConnections, 0u);
}

TEST_F(FlashCopyTest, HaltMarkInTheStateWordKeepsAPatchedFlashFromPassingAsFixed) {
    // The flash is already patched, but the loaded program is defective, and the device is left
    // halted with the marker in its state word. The run must not take it as already fixed. It
    // patches the loaded program, restarts, and ends with the patched image loaded and the device
    // not halted.
    auto config = deviceConfig();
    config.program = FlashProgram::patched;
    config.loaded_program = FlashProgram::defective;
    useDevice(config);
    device().memory.write(kHaltRequestAddress, kHaltCode);  // left halted by a run that broke off
    device().memory.poke(kStateWordAddress, kMarkerWord);
    ActionContext action = context();
    const FixSummary summary = DeviceFixRunRemote(action, "KVT-FIX1", devices);
    EXPECT_EQ(summary.passed, 1u);
    const auto lines = logLines();
    EXPECT_THAT(lines, Not(Contains("Device is already running fixed software!")));
    EXPECT_THAT(lines, Contains("Firmware written to RAM, trying to verify!"));
    const auto patched = kvt::devsim::program_image(FlashProgram::patched, FlashProgram::patched, false);
    std::vector<std::uint16_t> loaded(kProgramImageWords);
    device().memory.read_block(kLoadedProgramAddress, loaded);
    EXPECT_EQ(loaded, patched.loaded);
    EXPECT_EQ(device().memory.peek(kvt::devsim::kModelHalted), 0);
}

}  // namespace
}  // namespace fixtool::testing
