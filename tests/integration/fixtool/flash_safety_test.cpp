// A fix that the device breaks off in the middle of its flash sequence, against
// the simulator's flash faults: the image read before the first erase goes to
// a backup file, later tries write the whole patched image from the copy, the
// processor is never left halted, and a device that cannot be reached again is
// reported with the backup file that restores it.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "fix_tool_fixture.h"
#include "fixtool/flash_backup.h"
#include "kvt/devsim/device_model.h"

namespace fixtool::testing {
namespace {

namespace fs = std::filesystem;
using kvt::devsim::FlashFaults;
using kvt::devsim::FlashProgram;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

const char* const kFleet = R"(
[device]
name = KVT-FIX1
long_name = Test bench hall 1
type = 24
interface = 6
address = 127.0.0.2
firmware = 2.6R3 SP1 (12.03.2011)
build = 40100
program = defective
)";
const char* const kName = "KVT-FIX1";
const char* const kBackupName = "KVT-FIX1_2013-02-03_14-05-09_flash.bin";
const char* const kRewrite = "Flash is not whole, writing the patched image again from the copy!";

std::vector<std::uint16_t> wordsOf(kvt::devsim::Device& device, std::uint32_t address) {
    std::vector<std::uint16_t> words(kvt::devsim::kProgramSectorWordCount);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = device.memory().peek(address + static_cast<std::uint32_t>(i));
    return words;
}

std::vector<std::uint8_t> littleEndian(const std::vector<std::uint16_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FlashSafetyTest : public FixToolTest {
  protected:
    void SetUp() override {
        FixToolTest::SetUp();
        if (IsSkipped()) return;
        start(kFleet, true);
        fastClock().stepPerTick = 50;  // an erase that never ends times out in a few hundred polls
    }
    kvt::devsim::Device& fix1() { return device(kName); }
    void setFlashFaults(const FlashFaults& flash) {
        kvt::devsim::FaultKnobs knobs;
        knobs.flash = flash;
        fix1().faults().set(knobs);
    }
    const kvt::devsim::ProgramImage& image() const { return image_; }
    std::vector<std::uint16_t> patchedFlash() const {
        auto flash = image_.flash;
        flash[image_.flash_fix_index] = 0xF495;
        return flash;
    }
    std::vector<std::uint16_t> patchedLoaded() const {
        auto loaded = image_.loaded;
        loaded[image_.loaded_fix_index] = 0xF495;
        return loaded;
    }
    fs::path backupFile() const { return logFolder() / kBackupName; }
    // The backup file holds the image the device had before the fix, byte for byte.
    void expectBackupOfTheOriginal() {
        const std::string bytes = fileText(backupFile());
        const std::vector<std::uint8_t> expected = littleEndian(image_.flash);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
    }
    // The log file names the backup file.
    void expectLogFileNamesTheBackup() {
        std::string logText;
        for (const auto& entry : fs::directory_iterator(logFolder())) {
            if (entry.path().extension() == ".log") logText += fileText(entry.path());
        }
        EXPECT_THAT(logText, HasSubstr("Flash backup of KVT-FIX1 written to " + backupFile().string() + "!"));
    }
    void expectFixedAndRunning() {
        EXPECT_EQ(wordsOf(fix1(), kvt::devsim::kProgramSectorWord), patchedFlash());
        EXPECT_EQ(wordsOf(fix1(), kvt::devsim::kLoadedProgramWord), patchedLoaded());
        EXPECT_EQ(fix1().memory().peek(kvt::devsim::kModelHalted), 0);
        EXPECT_EQ(fix1().memory().peek(kvt::devsim::kStateWord), 0);
    }
    bool logHasLineStarting(const std::string& start) const {
        const auto lines = logLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(start); });
    }

  private:
    const kvt::devsim::ProgramImage image_ =
        kvt::devsim::program_image(FlashProgram::defective, FlashProgram::defective, false);
};

// Each fault acts once: the next try reaches the device and must leave it
// fixed, whichever way the fix is started.
TEST_F(FlashSafetyTest, EachFaultInTheFlashSequenceEndsWithTheWholePatchedImageAndARunningProcessor) {
    struct Case {
        const char* name;
        FlashFaults flash;
        std::string failure;  // the start of the line that reports the first try's failure
        bool rewrite;         // the second try writes the image from the copy
    };
    auto knob = [](void (*set)(FlashFaults&)) {
        FlashFaults flash;
        set(flash);
        return flash;
    };
    const std::vector<Case> cases = {
        {"cut after the erase", knob([](FlashFaults& f) { f.cut_after_erase = true; }),
         "Firmware could not be written: ", true},
        // 2000 words hold the pattern with its fixed word: a new read would
        // take the half-written sector for a fixed one.
        {"cut after 2000 words", knob([](FlashFaults& f) { f.cut_after_words = 2000; }),
         "Firmware could not be written: ", true},
        {"write refused", knob([](FlashFaults& f) { f.refuse_write = true; }),
         "Firmware could not be written: -6!", true},
        {"busy for ever", knob([](FlashFaults& f) { f.busy_forever = true; }),
         "Firmware could not be erased: -430!", true},
        {"cut after the halt", knob([](FlashFaults& f) { f.cut_after_halt = true; }),
         "Restarting the processor over a new connection!", false},
    };
    for (const bool remote : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (remote ? ", remote fix" : ", fix of selected devices"));
            fix1().memory().poke_block(kvt::devsim::kProgramSectorWord, image().flash);
            fix1().memory().poke_block(kvt::devsim::kLoadedProgramWord, image().loaded);
            fix1().memory().poke(kvt::devsim::kModelHalted, 0);
            fix1().memory().poke(kvt::devsim::kStateWord, 0);
            std::error_code ignored;
            fs::remove(backupFile(), ignored);
            sink.lines.clear();
            devices.clear();
            setFlashFaults(c.flash);

            FixSummary summary;
            if (remote) {
                summary = tool().fixRemoteDevice(kName);
            } else {
                listForFix(kName);
                summary = tool().fixSelectedDevices();
            }

            EXPECT_EQ(summary.passed, 1u);
            EXPECT_TRUE(logHasLineStarting(c.failure)) << ::testing::PrintToString(logLines());
            EXPECT_EQ(logHasLineStarting(kRewrite), c.rewrite);
            EXPECT_THAT(logLines(), Contains("Device KVT-FIX1: pass!"));
            expectFixedAndRunning();
            expectBackupOfTheOriginal();
            expectLogFileNamesTheBackup();
        }
    }
}

// A device that halted and lost its connection is restarted at once over a
// new one; the next try does not take the fixed flash for a fixed device but
// patches the loaded program.
TEST_F(FlashSafetyTest, CutAfterTheHaltRestartsOverANewConnectionAndTheNextTryPatchesTheLoadedProgram) {
    setFlashFaults([] {
        FlashFaults flash;
        flash.cut_after_halt = true;
        return flash;
    }());
    const FixSummary summary = tool().fixRemoteDevice(kName);
    EXPECT_EQ(summary.passed, 1u);
    const auto lines = logLines();
    const auto restarted = std::find(lines.begin(), lines.end(), "Restarting the processor over a new connection!");
    ASSERT_NE(restarted, lines.end());
    EXPECT_EQ(*(restarted + 1), "Firmware restarted!");
    const auto secondTry = std::find(lines.begin(), lines.end(), "Try: 2");
    ASSERT_NE(secondTry, lines.end());
    EXPECT_THAT(std::vector<std::string>(secondTry, lines.end()),
                Not(Contains("Device is already running fixed software!")));
    EXPECT_THAT(std::vector<std::string>(secondTry, lines.end()),
                Contains("Firmware written to RAM, trying to verify!"));
    EXPECT_EQ(fix1().memory().peek(kvt::devsim::kModelErases), 1) << "the verified flash is not written again";
    expectFixedAndRunning();
}

// The device stops answering once its sector is erased: every try fails, the
// summary names the backup file, and the file restores the device once it
// answers again.
TEST_F(FlashSafetyTest, DeviceUnreachableAfterTheEraseIsReportedWithItsBackupFileWhichRestoresIt) {
    setFlashFaults([] {
        FlashFaults flash;
        flash.cut_after_erase = true;
        flash.silent_after = true;
        return flash;
    }());
    listForFix(kName);
    const FixSummary summary = tool().fixSelectedDevices();

    EXPECT_EQ(summary.failed, 1u);
    const std::string backup = backupFile().string();
    EXPECT_THAT(logLines(), Contains("Device KVT-FIX1: fail! Flash holds neither image, restore it from " +
                                     backup + "!"));
    EXPECT_THAT(logLines(), Contains("Trying to leave device KVT-FIX1 with a whole program image!"));
    EXPECT_EQ(wordsOf(fix1(), kvt::devsim::kProgramSectorWord),
              std::vector<std::uint16_t>(kvt::devsim::kProgramSectorWordCount, 0xFFFF));
    expectBackupOfTheOriginal();
    expectLogFileNamesTheBackup();

    fix1().faults().set({});  // the device answers again
    sink.lines.clear();
    EXPECT_EQ(tool().restoreFlash(kName, backup, false), 0);
    EXPECT_THAT(logLines(), Contains("Flash restored!"));
    EXPECT_EQ(wordsOf(fix1(), kvt::devsim::kProgramSectorWord), image().flash);
}

// A sector that never comes out of its erase: neither image can be written;
// the summary says so and names the backup file.
TEST_F(FlashSafetyTest, SectorBusyForEverEndsWithNeitherImageAndTheBackupFile) {
    setFlashFaults([] {
        FlashFaults flash;
        flash.busy_forever = true;
        flash.repeat = true;
        return flash;
    }());
    const FixSummary summary = tool().fixRemoteDevice(kName);
    EXPECT_EQ(summary.failed, 1u);
    const auto lines = logLines();
    // Five tries, then the patched and the original image in the last step.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Firmware could not be erased: -430!"), 7);
    EXPECT_THAT(lines, Contains("Writing the original image back from the copy!"));
    EXPECT_THAT(lines, Contains("Device KVT-FIX1: fail! Flash holds neither image, restore it from " +
                                backupFile().string() + "!"));
    EXPECT_EQ(fix1().memory().peek(kvt::devsim::kModelHalted), 0) << "the processor was never halted";
    expectBackupOfTheOriginal();
}

}  // namespace
}  // namespace fixtool::testing
