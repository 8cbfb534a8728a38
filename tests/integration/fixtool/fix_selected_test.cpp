// "Fix selected devices" against the simulator: the checked devices are
// repaired in flash and in the loaded program and restarted; a device that
// cannot be reached, and one that measures, fail after five tries.
#include <gmock/gmock.h>

#include "fix_tool_fixture.h"
#include "kvt/devsim/device_model.h"

namespace fixtool::testing {
namespace {

using kvt::devsim::FlashProgram;
using ::testing::ElementsAre;

// KVT-FIX1 and KVT-FIX2 are defective but can be repaired, KVT-FIX2 on older firmware with the
// split pattern. KVT-RUN1 is measuring, and KVT-GONE1 drops datagrams and so never answers.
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

[device]
name = KVT-FIX2
long_name = Test bench hall 2
type = 25
interface = 4
address = 127.0.0.9
firmware = 2.5 R1 SP0 vom 14.Okt '10
build = 39000
program = defective
pattern_split = yes

[device]
name = KVT-RUN1
long_name = Road test van
type = 25
address = 127.0.0.5
firmware = 2.6R3 SP1 (12.03.2011)
build = 40100
program = defective
measurement = running

[device]
name = KVT-GONE1
type = 24
address = 127.0.0.10
program = defective
datagram_drop = yes
)";

// Reads kProgramSectorWordCount consecutive words from `address` into a vector, so they can be
// compared with the flash or loaded image of program_image().
std::vector<std::uint16_t> wordsOf(kvt::devsim::Device& device, std::uint32_t address) {
    std::vector<std::uint16_t> words(kvt::devsim::kProgramSectorWordCount);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = device.memory().peek(address + static_cast<std::uint32_t>(i));
    return words;
}

using FixSelectedTest = FixToolTest;

TEST_F(FixSelectedTest, CheckedDevicesAreRepairedAndTheOthersFailAfterFiveTries) {
    start(kFleet);
    // Only checked rows are fixed, so listing all four devices puts each of them into the run.
    for (const char* name : {"KVT-FIX1", "KVT-FIX2", "KVT-RUN1", "KVT-GONE1"}) listForFix(name);

    const FixSummary summary = tool().fixSelectedDevices();

    EXPECT_EQ(summary.passed, 2u);
    EXPECT_EQ(summary.failed, 2u);
    // The split flag matches each device's pattern_split entry, so the expected image has the same
    // layout as the device's.
    for (const auto& [name, split] : {std::pair{"KVT-FIX1", false}, std::pair{"KVT-FIX2", true}}) {
        SCOPED_TRACE(name);
        kvt::devsim::Device& fixed = device(name);
        const auto original =
            kvt::devsim::program_image(FlashProgram::defective, FlashProgram::defective, split);
        // The expected image is the original with only the fix word changed, once in flash and
        // once in the loaded program.
        auto flash = original.flash;
        flash[original.flash_fix_index] = 0xF495;
        EXPECT_EQ(wordsOf(fixed, kvt::devsim::kProgramSectorWord), flash)
            << "only word 33 of the pattern changed";
        auto loaded = original.loaded;
        loaded[original.loaded_fix_index] = 0xF495;
        EXPECT_EQ(wordsOf(fixed, kvt::devsim::kLoadedProgramWord), loaded);
        // Each repaired device was erased once, restarted once, is not halted and is idle.
        EXPECT_EQ(fixed.memory().peek(kvt::devsim::kModelErases), 1);
        EXPECT_EQ(fixed.memory().peek(kvt::devsim::kModelRestarts), 1);
        EXPECT_EQ(fixed.memory().peek(kvt::devsim::kModelHalted), 0);
        EXPECT_EQ(fixed.memory().peek(kvt::devsim::kStateWord), 0);
        EXPECT_EQ(stateOf(name), "OK!");
        // A repaired row is unchecked, while KVT-RUN1 stays checked, so a later run would try it
        // again.
        EXPECT_FALSE(checkedOf(name));
    }
    kvt::devsim::Device& running = device("KVT-RUN1");
    EXPECT_EQ(running.memory().peek(kvt::devsim::kStateWord), kvt::devsim::kStateMeasuring);
    EXPECT_EQ(running.memory().peek(kvt::devsim::kModelRestarts), 0);
    EXPECT_EQ(stateOf("KVT-RUN1"), "Fix required!");
    EXPECT_TRUE(checkedOf("KVT-RUN1"));

    EXPECT_THAT(logFrom("Start fixing devices!", 4),
                ElementsAre("Start fixing devices!", "Device count: 4!", "", "Try: 1, device count: 4!"));
    EXPECT_THAT(logFrom("Trying to fix device KVT-FIX1!", 9),
                ElementsAre("Trying to fix device KVT-FIX1!", "Current version: 2.6R3 (20.04.2011)!",
                            "Firmware written to flash, trying to verify!", "Verification succeeded!",
                            "Firmware written to RAM, trying to verify!", "Verification succeeded!",
                            "Firmware restarted!", "Trying to fix device KVT-FIX2!",
                            "Current version: 2.5R1 (18.04.2008)!"));
    const auto lines = logLines();
    // Each of the five tries logs one access failure for KVT-GONE1 and one measurement refusal for
    // KVT-RUN1. By the fifth try only those two devices are left in the run.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Access to device failed: -3268!"), 5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Device is running a measurement!"), 5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Try: 5, device count: 2!"), 1);
    EXPECT_THAT(logFrom("Device KVT-FIX1: pass!", 6),
                ElementsAre("Device KVT-FIX1: pass!", "Device KVT-FIX2: pass!", "Device KVT-GONE1: fail!",
                            "Device KVT-RUN1: fail!", "pass: 2, fail: 2!", ""));
}

}  // namespace
}  // namespace fixtool::testing
