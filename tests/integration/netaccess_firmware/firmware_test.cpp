// Firmware updates through the network access library: the program file
// update and verify, the staged image with its program command, the KLB
// records written into device memory, and PAI commands.
#include <kvt/devsim/memory_commands.h>

#include <string>

#include "firmware_fixture.h"
#include "kvt/test/klb_builder.h"

namespace netvan::test {
namespace {

constexpr std::uint16_t kWriteBlockCommand = 4;
constexpr std::uint16_t kProgramCommand = 41;
constexpr std::uint32_t kStaging = 0x410000;
constexpr std::int32_t kProgramFileKind = 4;  // the PC-interface program

using kvt::devsim::kFirmwareFlash;
using kvt::test::klbBytes;
using kvt::test::KlbRecordSpec;

// A program file whose version follows the pattern "KLIFPC1 " (16-bit units).
std::string programFile(std::uint32_t version, const std::string& filler) {
    std::string bytes = filler;
    for (const char c : std::string("KLIFPC1 ")) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    for (int index = 0; index < 4; ++index) bytes.push_back(static_cast<char>(version >> (8 * index)));
    return bytes + filler;
}

std::vector<std::uint16_t> flashWords(kvt::devsim::Device& device, std::uint32_t from, std::size_t count) {
    std::vector<std::uint16_t> words;
    for (std::size_t index = 0; index < count; ++index) words.push_back(device.memory().peek(from + index));
    return words;
}

using ProgramFileUpdate = FirmwareTest;

TEST_F(ProgramFileUpdate, UpdateThenVerifyPassesAndAnotherVersionGives3283) {
    const std::string file = folder.file("klifpc1.exe");
    kvt::test::writeBytes(file, programFile(0x1234, std::string(3000, 'x')));
    ASSERT_EQ(Ether_FirmwareUpdate(session, kProgramFileKind, file.c_str()), 0);
    std::uint16_t installed = 0;
    ASSERT_EQ(Ether_GetKLFileVersion(session, kProgramFileKind, &installed), 0);
    EXPECT_EQ(installed, 0x1234);
    EXPECT_EQ(Ether_Verify(session, kProgramFileKind, file.c_str()), 0);

    const std::string newer = folder.file("newer.exe");
    kvt::test::writeBytes(newer, programFile(0x1235, std::string(3000, 'x')));
    std::uint16_t version = 0;
    ASSERT_EQ(Ether_GetFileVersion(kProgramFileKind, newer.c_str(), &version), 0);
    EXPECT_EQ(version, 0x1235);
    EXPECT_EQ(Ether_Verify(session, kProgramFileKind, newer.c_str()), ETHER_ERR_VERSION);
    // A file without a version fails before the device is asked.
    const std::string plain = folder.file("plain.exe");
    kvt::test::writeBytes(plain, std::string(100, 'y'));
    EXPECT_EQ(Ether_Verify(session, kProgramFileKind, plain.c_str()), KLTCP_ERR_NOTFOUND);
}

class StagedUpdate : public FirmwareTest {
  protected:
    // Records at 0x10 (300 words) and 0x1E8 (the version record), the last one
    // ending the image at 0x1F1.
    std::string image() {
        std::vector<std::uint16_t> code(300);
        for (std::size_t index = 0; index < code.size(); ++index) code[index] = static_cast<std::uint16_t>(index * 7);
        std::vector<std::uint16_t> version(9, 0x5555);
        version[8] = 0x47DC;
        const std::string path = folder.file("image.klb");
        kvt::test::writeBytes(path, klbBytes(4, {{0x10, code}, {0x1E8, version}}));
        return path;
    }
};

TEST_F(StagedUpdate, ARealImageLandsInTheDevicesFlash) {
    ASSERT_EQ(Ether_FirmwareUpdateEx(session, 0, image().c_str()), 0);
    const auto programs = requestsOf(kProgramCommand);
    ASSERT_EQ(programs.size(), 1u);
    // u16 0x29, u32 staging address, u16 2, u32 image length in words.
    EXPECT_EQ(wordsFrom(programs[0], 0), (std::vector<std::uint16_t>{0x29, 0x0000, 0x0041, 2, 0x1F1, 0}));
    auto& fw1 = device();
    EXPECT_EQ(fw1.memory().peek(kFirmwareFlash + 0x10), 0);
    EXPECT_EQ(fw1.memory().peek(kFirmwareFlash + 0x11), 7);
    EXPECT_EQ(fw1.memory().peek(kFirmwareFlash + 0x10 + 299), 299 * 7);
    EXPECT_EQ(fw1.memory().peek(kFirmwareFlash + 0x1F0), 0x47DC);
    EXPECT_EQ(flashWords(fw1, kFirmwareFlash, 0x10), std::vector<std::uint16_t>(0x10, 0));  // gaps are zero
    EXPECT_EQ(fw1.memory().peek(kStaging + 0x1F0), 0x47DC);
}

TEST_F(StagedUpdate, TheDevicesRequestToProgramAgainIsFollowedOnce) {
    struct Case {
        std::uint32_t repeats;
        std::int32_t expected;
        std::size_t commands;
    };
    const Case cases[] = {{1, 0, 2}, {2, ETHER_ERR_VERIFY, 2}};
    const std::string path = image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeats);
        auto faults = knobs();
        faults.program_repeats = c.repeats;
        setKnobs(faults);
        device().requests().clear();
        EXPECT_EQ(Ether_FirmwareUpdateEx(session, 0, path.c_str()), c.expected);
        EXPECT_EQ(requestsOf(kProgramCommand).size(), c.commands);
        // The image is written again before the repeat.
        EXPECT_EQ(requestsOf(kWriteBlockCommand).size(), c.commands);
    }
}

TEST_F(StagedUpdate, ABadFileSendsNothing) {
    const std::string beyond = folder.file("beyond.klb");
    kvt::test::writeBytes(beyond, klbBytes(2, {{0x10, {1, 2}}, {0xFFFF, {1, 2}}}));
    EXPECT_EQ(Ether_FirmwareUpdateEx(session, 0, beyond.c_str()), -71);
    EXPECT_TRUE(device().requests().recent().empty());
}

class KlbToTarget : public FirmwareTest {
  protected:
    // Read over the same session: the device has taken the writes (which it
    // does not answer) before it answers this.
    std::vector<std::uint16_t> readBack(std::uint32_t address, std::uint32_t count) {
        std::vector<std::uint16_t> words(count, 0xEEEE);
        EXPECT_EQ(Ether_ReadBlock(session, address, words.data(), count), 0);
        return words;
    }
};

TEST_F(KlbToTarget, WritesEveryRecordAtBasePlusItsFullAddress) {
    const std::string path = folder.file("records.klb");
    kvt::test::writeBytes(path, klbBytes(5, {{0x00010020, {1, 2, 3}}, {0x0000FFFF, {4}}, {0x30, {}}}));
    constexpr std::uint32_t base = 0x300000;
    ASSERT_EQ(Ether_WriteKLBToTarget(session, path.c_str(), 1, base), 0);
    EXPECT_EQ(readBack(base + 0x00010020, 3), (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(readBack(base + 0xFFFF, 1), std::vector<std::uint16_t>{4});
    // The empty record at the end is no record: the walk ends three words before the end.
    EXPECT_EQ(requestsOf(kWriteBlockCommand).size(), 2u);
}

TEST_F(KlbToTarget, ARecordCutShortIsNotWrittenAndGives71) {
    const std::string path = folder.file("cut.klb");
    std::string bytes = klbBytes(1, {{0x40, {5, 6}}, {0x50, {7, 8, 9}}});
    bytes.resize(bytes.size() - 2);
    kvt::test::writeBytes(path, bytes);
    EXPECT_EQ(Ether_WriteKLBToTarget(session, path.c_str(), 1, 0x300000), -71);
    EXPECT_EQ(readBack(0x300040, 2), (std::vector<std::uint16_t>{5, 6}));  // the whole record before it
    EXPECT_EQ(readBack(0x300050, 1), std::vector<std::uint16_t>{0});
    EXPECT_EQ(requestsOf(kWriteBlockCommand).size(), 1u);
}

using PaiCommand = FirmwareTest;

TEST_F(PaiCommand, WritesTheInputThenRunsTheCommandAndReportsTheOutputLength) {
    constexpr std::uint16_t kSimulatorCopy = 1;  // the simulator's PAI copy command
    std::vector<std::uint16_t> input = {11, 22, 33, 44};
    std::vector<std::uint16_t> output(3, 0);
    ETHER_PAI_COMMAND command{};
    command.wCommand = kSimulatorCopy;
    command.hpwInpData = input.data();
    command.dwInpDataLength = static_cast<std::uint32_t>(input.size());
    command.dwInpGRAMAddr = 0x380000;
    command.hpwOutData = output.data();
    command.dwOutDataLength = static_cast<std::uint32_t>(output.size());
    command.dwOutGRAMAddr = 0x390000;
    EXPECT_EQ(Ether_ExecPAICommand(session, &command), 0);
    EXPECT_EQ(command.dwOutDataLength, 3u);
    EXPECT_EQ(output, (std::vector<std::uint16_t>{11, 22, 33}));
    EXPECT_EQ(flashWords(device(), 0x380000, 4), input);
    EXPECT_EQ(Ether_ExecPAICommand(session, nullptr), ETHER_ERR_NULLARG);
}

}  // namespace
}  // namespace netvan::test
