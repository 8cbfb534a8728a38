// FlashPatch on a scripted device whose memory behaves as the simulator's
// device model: the flash erase sequence, both patches, the restart and
// their failures.
#include "fixtool/flash_patch.h"

#include <gmock/gmock.h>

#include "action_fixture.h"
#include "fixtool/device_words.h"

namespace fixtool::testing {
namespace {

using kvt::devsim::FlashProgram;
using ::testing::ElementsAre;
using Op = ScriptedDevice::Op;

class FlashPatchTest : public ActionTest {
  protected:
    // useProgram rebuilds the simulated device with the given flash and loaded programs and an
    // optional split pattern. patch runs FlashPatch with the argument 7. words reads one program
    // image's worth from an address. modelWord peeks a counter of the model.
    void useProgram(FlashProgram flash, FlashProgram loaded, bool split = false) {
        auto config = deviceConfig();
        config.program = flash;
        config.loaded_program = loaded;
        config.pattern_split = split;
        useDevice(config);
    }
    std::int32_t patch() {
        ActionContext action = context();
        return FlashPatch(action, 7);
    }
    std::vector<std::uint16_t> words(std::uint32_t address) {
        std::vector<std::uint16_t> read(kProgramImageWords);
        device().memory.read_block(address, read);
        return read;
    }
    std::uint16_t modelWord(std::uint32_t address) { return device().memory.peek(address); }
};

using Step = std::pair<std::uint32_t, std::uint16_t>;
// Expected value writes as (address, value) pairs. The halt and restart requests both carry the
// halt code, the marker goes to the state word and to the halt status word, and the command word
// is cleared.
const Step kHalt{kHaltRequestAddress, kHaltCode};
const Step kRestart{kRestartRequestAddress, kHaltCode};
const Step kStateMark{kStateWordAddress, kMarkerWord};
const Step kHaltMark{kHaltStatusAddress, kMarkerWord};
const Step kCommandClear{kCommandWordAddress, 0};

TEST_F(FlashPatchTest, PatchesFlashAndLoadedProgramAndRestarts) {
    // Each pass rebuilds the device and clears the sink, so it checks only its own writes and log
    // lines.
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "pattern across a block boundary" : "pattern inside one block");
        useProgram(FlashProgram::defective, FlashProgram::defective, split);
        sink.lines.clear();
        const auto original =
            kvt::devsim::program_image(FlashProgram::defective, FlashProgram::defective, split);

        EXPECT_EQ(patch(), 0);

        // The expected images are the originals with only the fix word set to 0xF495, in both
        // flash and loaded program.
        auto flash = original.flash;
        flash[original.flash_fix_index] = 0xF495;
        EXPECT_EQ(words(kProgramSectorAddress), flash);
        auto loaded = original.loaded;
        loaded[original.loaded_fix_index] = 0xF495;
        EXPECT_EQ(words(kLoadedProgramAddress), loaded);
        // One erase and one restart are counted, and the device ends up not halted.
        EXPECT_EQ(modelWord(kvt::devsim::kModelErases), 1);
        EXPECT_EQ(modelWord(kvt::devsim::kModelRestarts), 1);
        EXPECT_EQ(modelWord(kvt::devsim::kModelHalted), 0);
        EXPECT_THAT(logLines(),
                    ElementsAre("Firmware written to flash, trying to verify!", "Verification succeeded!",
                                "Firmware written to RAM, trying to verify!", "Verification succeeded!",
                                "Firmware restarted!"));
        const auto& writes = device().valueWrites;
        ASSERT_GE(writes.size(), 6u);
        // The first six value writes must be the erase command at raw addresses: two unlock
        // writes, 0x80, the two again, then 0x30 at 0x210000.
        EXPECT_THAT(std::vector<Step>(writes.begin(), writes.begin() + 6),
                    ElementsAre(Step{0x205555, 0xAA}, Step{0x202AAA, 0x55}, Step{0x205555, 0x80},
                                Step{0x205555, 0xAA}, Step{0x202AAA, 0x55}, Step{0x210000, 0x30}));
    }
}

TEST_F(FlashPatchTest, AlreadyPatchedFlashIsLeftAloneButTheLoadedProgramIsPatched) {
    useProgram(FlashProgram::patched, FlashProgram::defective);
    const auto original = kvt::devsim::program_image(FlashProgram::patched, FlashProgram::defective, false);

    EXPECT_EQ(patch(), 0);

    // An already patched flash gets no block write and keeps its image; only the loaded program's
    // fix word changes, and only the RAM steps are logged.
    EXPECT_EQ(words(kProgramSectorAddress), original.flash);
    EXPECT_TRUE(device().blockWrites.empty());
    EXPECT_EQ(words(kLoadedProgramAddress)[original.loaded_fix_index], 0xF495);
    EXPECT_THAT(logLines(), ElementsAre("Firmware written to RAM, trying to verify!",
                                        "Verification succeeded!", "Firmware restarted!"));
}

TEST_F(FlashPatchTest, BothPatchedWritesOnlyTheHaltMarksAndTheRestart) {
    useProgram(FlashProgram::patched, FlashProgram::patched);
    EXPECT_EQ(patch(), 0);
    // With both programs patched, the only writes are the halt, the two marks, the command clear
    // and the restart, in that order, with no block write.
    EXPECT_THAT(device().valueWrites, ElementsAre(kHalt, kStateMark, kHaltMark, kCommandClear, kRestart));
    EXPECT_TRUE(device().blockWrites.empty());
    EXPECT_THAT(logLines(), ElementsAre("Firmware restarted!"));
}

TEST_F(FlashPatchTest, UnknownProgramIsNotTouched) {
    // An unknown program gets the same five writes as a fully patched one, and patch still returns
    // 0.
    useProgram(FlashProgram::unknown, FlashProgram::unknown);
    EXPECT_EQ(patch(), 0);
    EXPECT_THAT(device().valueWrites, ElementsAre(kHalt, kStateMark, kHaltMark, kCommandClear, kRestart));
}

TEST_F(FlashPatchTest, SectorThatStaysBusyEndsWithMinus430BeforeAnyHalt) {
    auto config = deviceConfig();
    config.erase_stuck = true;
    useDevice(config);
    // Advancing the clock on each read lets the erase poll loop reach its time-out. The run
    // returns kEraseTimeout, logged as -430, without ever halting. The clock has moved past
    // kEraseWaitMs from its start at 1000.
    clock.stepPerRead = 1;  // the erase is polled without pause

    EXPECT_EQ(patch(), kEraseTimeout);

    EXPECT_THAT(logLines(), ElementsAre("Firmware could not be erased: -430!"));
    EXPECT_EQ(modelWord(kvt::devsim::kModelHalted), 0);
    EXPECT_GT(clock.now - 1000, kEraseWaitMs);
}

TEST_F(FlashPatchTest, RestartThatNeverCompletesHaltsAgainAndFails) {
    auto config = deviceConfig();
    // The restart never completes after both verifications. The last four writes are the halt, the
    // two marks and the command clear, so the model stays halted, and the tool has slept at least
    // kRestartWaitMs.
    config.restart_stuck = true;
    useDevice(config);

    EXPECT_EQ(patch(), kRestartTimeout);

    EXPECT_THAT(logLines(),
                ElementsAre("Firmware written to flash, trying to verify!", "Verification succeeded!",
                            "Firmware written to RAM, trying to verify!", "Verification succeeded!",
                            "Firmware could not be restarted: -3265!"));
    const auto& writes = device().valueWrites;
    ASSERT_GE(writes.size(), 4u);
    EXPECT_THAT(std::vector<Step>(writes.end() - 4, writes.end()),
                ElementsAre(kHalt, kStateMark, kHaltMark, kCommandClear));
    EXPECT_EQ(modelWord(kvt::devsim::kModelHalted), 1);
    EXPECT_GE(clock.slept, kRestartWaitMs);
}

TEST_F(FlashPatchTest, FlashThatReadsBackDifferentFailsWithMinus2311AndLeavesTheProcessorRunning) {
    int sectorReads = 0;
    // Just before the second sector read is served, the fault changes one word. That read is the
    // verify step in the log, so patch returns kFlashVerifyFailed and no restart is counted.
    device().fault = [&](Op op, std::uint32_t address, const std::string&) -> std::optional<std::int32_t> {
        if (op == Op::ReadBlock && address == kProgramSectorAddress && ++sectorReads == 2)
            device().memory.poke(kProgramSectorAddress + 100, 0x1234);  // a word that did not take
        return std::nullopt;
    };
    EXPECT_EQ(patch(), kFlashVerifyFailed);
    EXPECT_THAT(logLines(),
                ElementsAre("Firmware written to flash, trying to verify!", "Verification failed!"));
    EXPECT_EQ(modelWord(kvt::devsim::kModelRestarts), 0);
}

TEST_F(FlashPatchTest, LoadedProgramThatKeepsTheWrongWordFailsWithMinus5AndStillRestarts) {
    useProgram(FlashProgram::patched, FlashProgram::defective);
    // The device does not halt, so its program memory ignores the write.
    device().fault = [](Op op, std::uint32_t address, const std::string&) -> std::optional<std::int32_t> {
        // Returning 0 reports the halt request as done without passing it to memory, so the device
        // keeps running. The result is kProgramVerifyFailed, and the restart still follows.
        if (op == Op::WriteValue && address == kHaltRequestAddress) return 0;
        return std::nullopt;
    };
    EXPECT_EQ(patch(), kProgramVerifyFailed);
    EXPECT_THAT(logLines(), ElementsAre("Firmware written to RAM, trying to verify!", "Verification failed!",
                                        "Firmware restarted!"));
}

TEST_F(FlashPatchTest, FailuresAreLoggedWithTheirCodeAndAHaltIsAlwaysFollowedByARestart) {
    // Each case times out one operation at one address, and patch returns that code. Failing the
    // flash read, the erase command, the flash write or the halt itself ends with no restart.
    // Failing the halt mark or the loaded-program read is followed by a restart. A failed restart
    // request counts none.
    struct Case {
        const char* name;
        Op op;
        std::uint32_t address;
        std::vector<std::string> log;
        bool restarted;
    };
    const std::vector<Case> cases = {
        {"flash read", Op::ReadBlock, kProgramSectorAddress, {"Firmware could not be read: -3265!"}, false},
        {"erase command", Op::WriteValue, 0x202AAA, {"Firmware could not be erased: -3265!"}, false},
        {"flash write",
         Op::WriteBlock,
         kProgramSectorAddress,
         {"Firmware could not be written: -3265!"},
         false},
        {"halt",
         Op::WriteValue,
         kHaltRequestAddress,
         {"Firmware written to flash, trying to verify!", "Verification succeeded!",
          "Communication failed: -3265!"},
         false},
        {"halt mark",
         Op::WriteValue,
         kHaltStatusAddress,
         {"Firmware written to flash, trying to verify!", "Verification succeeded!",
          "Communication failed: -3265!", "Firmware restarted!"},
         true},
        {"loaded program read",
         Op::ReadBlock,
         kLoadedProgramAddress,
         {"Firmware written to flash, trying to verify!", "Verification succeeded!",
          "Firmware could not be read: -3265!", "Firmware restarted!"},
         true},
        {"restart",
         Op::WriteValue,
         kRestartRequestAddress,
         {"Firmware written to flash, trying to verify!", "Verification succeeded!",
          "Firmware written to RAM, trying to verify!", "Verification succeeded!",
          "Communication failed: -3265!"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device for each case resets memory, counters and recorded writes.
        useDevice(deviceConfig());
        sink.lines.clear();
        // The fault captures c by reference; it stays valid because patch runs within the same
        // loop pass.
        device().fault = [&](Op op, std::uint32_t address,
                             const std::string&) -> std::optional<std::int32_t> {
            if (op == c.op && address == c.address) return KLTCP_ERR_TIMEOUT;
            return std::nullopt;
        };
        EXPECT_EQ(patch(), KLTCP_ERR_TIMEOUT);
        EXPECT_EQ(logLines(), c.log);
        EXPECT_EQ(modelWord(kvt::devsim::kModelRestarts), c.restarted ? 1 : 0);
    }
}

}  // namespace
}  // namespace fixtool::testing
