// The simulated device the actions are tested against: its fleet keys and
// the guards of its device model that the tool's happy paths never meet.
#include <gmock/gmock.h>

#include <kltcp20_device_words.h>

#include "kvt/devsim/device_model.h"
#include "kvt/devsim/fleet.h"

namespace {

using namespace kvt::devsim;

// Device A sets each listed key, and B gives none of them, so B shows the defaults. Those are
// pattern_split, restart_stuck and erase_stuck off; card, disk_space, selfstart and response on;
// no loaded program; and a selfstart result of 0.
TEST(DeviceModelFleetKeysTest, KeysOfTheModelAreReadAndChecked) {
    FleetError error;
    const auto fleet = parse_fleet(R"([device]
name = A
type = 24
address = 127.0.0.2
pattern_split = yes
loaded_program = patched
card = no
disk_space = no
selfstart = no
response = no
selfstart_result = -1
restart_stuck = yes
erase_stuck = yes

[device]
name = B
type = 25
address = 127.0.0.3
)",
                                   error);
    ASSERT_TRUE(fleet) << error.text();
    const DeviceConfig& a = fleet->devices[0];
    EXPECT_TRUE(a.pattern_split && !a.card && !a.disk_space && !a.selfstart && !a.response &&
                a.restart_stuck && a.erase_stuck);
    EXPECT_EQ(a.loaded_program, FlashProgram::patched);
    EXPECT_EQ(a.selfstart_result, -1);
    const DeviceConfig& b = fleet->devices[1];
    EXPECT_TRUE(!b.pattern_split && b.card && b.disk_space && b.selfstart && b.response && !b.restart_stuck &&
                !b.erase_stuck);
    EXPECT_EQ(b.loaded_program, std::nullopt);
    EXPECT_EQ(b.selfstart_result, 0);

    for (const char* bad : {"selfstart_result = 1x", "selfstart_result = ", "loaded_program = maybe",
                            "card = 1", "selfstart_result = 99999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(
            parse_fleet(std::string("[device]\nname = A\ntype = 24\naddress = 127.0.0.2\n") + bad, error));
        EXPECT_EQ(error.line, 5);
    }
}

// Each test gets a fresh memory with the device model installed for a defective flash program.
class DeviceModelTest : public ::testing::Test {
  protected:
    DeviceModelTest() {
        config.program = FlashProgram::defective;
        install_device_model(memory, config);
    }
    // Writes the six-word erase command in order: two unlock writes, 0x80, the two unlock writes
    // again, then 0x30 to the program sector word.
    void eraseSequence() {
        for (const auto& [address, value] :
             std::vector<std::pair<uint32_t, uint16_t>>{{kFlashUnlockWord1, 0xAA},
                                                        {kFlashUnlockWord2, 0x55},
                                                        {kFlashUnlockWord1, 0x80},
                                                        {kFlashUnlockWord1, 0xAA},
                                                        {kFlashUnlockWord2, 0x55},
                                                        {kProgramSectorWord, 0x30}})
            memory.write(address, value);
    }
    DeviceConfig config;
    DeviceMemory memory;
};

TEST_F(DeviceModelTest, EraseNeedsTheWholeSequenceAndIsBusyForAFewPolls) {
    const uint16_t first = memory.peek(kProgramSectorWord);
    memory.write(kFlashUnlockWord1, 0xAA);
    memory.write(kFlashUnlockWord1, 0x80);  // out of order: the sequence starts again
    memory.write(kFlashUnlockWord2, 0x55);
    // The broken sequence counts no erase and leaves the sector word at its first value.
    EXPECT_EQ(memory.peek(kModelErases), 0);
    EXPECT_EQ(memory.read(kProgramSectorWord), first);

    // A complete sequence counts one erase straight away.
    eraseSequence();
    EXPECT_EQ(memory.peek(kModelErases), 1);
    memory.write(kProgramSectorWord + 1, 0x1234);  // lost while busy
    // For kEraseBusyPolls reads, the sector word never shows both 0x80 bits. The next read returns
    // the erased value 0xFFFF.
    for (unsigned poll = 0; poll < kEraseBusyPolls; ++poll)
        EXPECT_NE(memory.read(kProgramSectorWord) & 0x8080, 0x8080) << poll;
    EXPECT_EQ(memory.read(kProgramSectorWord), 0xFFFF);
    // The write made during the busy polls did not stay; a write made afterwards does.
    EXPECT_EQ(memory.read(kProgramSectorWord + 1), 0xFFFF);
    memory.write(kProgramSectorWord + 1, 0x1234);
    EXPECT_EQ(memory.read(kProgramSectorWord + 1), 0x1234);
}

TEST_F(DeviceModelTest, HaltAndRestartNeedTheHaltCodeAndGuardTheLoadedProgram) {
    const ProgramImage image = program_image(FlashProgram::defective, FlashProgram::defective, false);
    // loaded_fix_index picks the word of the loaded program that holds the defect, here
    // kDefectWrongWord.
    const uint32_t wrongWord = kLoadedProgramWord + static_cast<uint32_t>(image.loaded_fix_index);
    ASSERT_EQ(memory.peek(wrongWord), kDefectWrongWord);

    // A halt request without the halt code does not halt, so the write into the loaded program is
    // dropped.
    memory.write(kHaltRequestWord, 0x1234);
    memory.write(wrongWord, kDefectFixedWord);
    EXPECT_EQ(memory.peek(kModelHalted), 0);
    EXPECT_EQ(memory.peek(wrongWord), kDefectWrongWord) << "a running processor's program is not written";

    // With the halt code written and the marker in the state word, the same write into the loaded
    // program takes.
    memory.write(kHaltRequestWord, KLTCP_HALT_CODE);
    memory.write(kStateWord, KLTCP_MARKER_WORD);
    memory.write(wrongWord, kDefectFixedWord);
    EXPECT_EQ(memory.peek(wrongWord), kDefectFixedWord);

    // A restart request of 0 is ignored. The halt code counts one restart, clears the halted flag
    // and resets the state word to 0.
    memory.write(kRestartRequestWord, 0);
    EXPECT_EQ(memory.peek(kModelRestarts), 0);
    memory.write(kRestartRequestWord, KLTCP_HALT_CODE);
    EXPECT_EQ(memory.peek(kModelRestarts), 1);
    EXPECT_EQ(memory.peek(kModelHalted), 0);
    EXPECT_EQ(memory.read(kStateWord), 0);
}

TEST_F(DeviceModelTest, StopCommandWithoutMeasurementIsClearedAtOnce) {
    // With the fixture's config, the stop command reads back as 0 at once.
    memory.write(kCommandWord, kStopCommand);
    EXPECT_EQ(memory.read(kCommandWord), 0);
    memory.write(kCommandWord, 9);
    EXPECT_EQ(memory.read(kCommandWord), 9) << "other values are kept";
}

TEST_F(DeviceModelTest, IdentityWordsComeFromTheFleet) {
    // A second model, in its own memory, checks that identity words follow the config. The
    // 22-character firmware text is stored one character per word, so word 21 holds its last
    // character and word 22 the terminating 0. The running measurement sets the measuring state.
    // Without disk space, disk info word 3 is 0, where the fixture's model has a nonzero value.
    DeviceConfig other;
    other.interface_type = 7;
    other.firmware = "2.7R2 SP3 (12.10.2012)";
    other.disk_space = false;
    other.measurement = Measurement::running;
    DeviceMemory words;
    install_device_model(words, other);
    EXPECT_EQ(words.read(kInterfaceTypeWord), 7);
    EXPECT_EQ(words.read(kVersionTextWord), '2');
    EXPECT_EQ(words.read(kVersionTextWord + 21), ')');
    EXPECT_EQ(words.read(kVersionTextWord + 22), 0);
    EXPECT_EQ(words.read(kStateWord), kStateMeasuring);
    EXPECT_EQ(words.read(kDiskInfoWord + 3), 0);
    EXPECT_NE(memory.read(kDiskInfoWord + 3), 0);
}

}  // namespace
