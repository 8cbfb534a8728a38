// PAI commands over a scripted link: the output words the device announces are
// read up to the caller's capacity, and every step goes to the monitor in the
// order and wording that monitor tools know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/pai_command.h"
#include "scripted_channel.h"

namespace kltcp::testing {
namespace {

// The monitor is a plain function pointer that cannot capture, so the lines it receives are kept
// in a static vector shared by all tests in this file.
std::vector<std::string>& monitorLines() {
    static std::vector<std::string> lines;
    return lines;
}

// The monitor receives each finished line with two further arguments; every call made here passes
// 0 for both.
std::int32_t recordLine(const char* text, std::int32_t first, std::int32_t second) {
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    monitorLines().emplace_back(text);
    return 42;
}

class PaiCommand : public ::testing::Test {
  protected:
    // The vector is static, so it is cleared before each test to keep earlier tests' lines out of
    // the comparisons.
    void SetUp() override { monitorLines().clear(); }

    std::int32_t run(ScriptedChannel& link) {
        return execPaiCommand(link, 7, command, MonitorTrace(recordLine));
    }

    std::uint16_t output[40] = {};
    // The fixture's record has an output buffer of 40 words at out address 0x2000 and a quit
    // time-out of 300. Tests change single fields before calling `run`.
    KLTCP_PAI_COMMAND command{2, nullptr, 100, 0x1000, output, 40, 0x2000, 300};
};

Bytes answerWords(std::uint32_t count) {
    Bytes words;
    for (std::uint32_t i = 0; i < count; ++i) words.u16(static_cast<std::uint16_t>(0x100 + i));
    return words;
}

TEST_F(PaiCommand, ReadsNoMoreWordsThanTheBufferTakes) {
    // The device announces 100 words, but the buffer takes 40. The read request asks for 40,
    // dwOutDataLength becomes 40, and the command returns -5 although the answer status was 0.
    ScriptedChannel link(Bytes{}.u16(0).u32(100) + answerWords(40));
    EXPECT_EQ(run(link), -5);
    EXPECT_EQ(std::uint32_t{command.dwOutDataLength}, 40u);
    EXPECT_EQ(output[39], 0x100 + 39);
    const std::vector<std::uint8_t> readRequest = frame(3, 12, 40).u32(0x2000).bytes;
    // The read request is the last 12 bytes sent, so they are compared against the end of `sent`.
    EXPECT_TRUE(std::equal(readRequest.begin(), readRequest.end(), link.sent.end() - 12))
        << "asks for 40 words";
    EXPECT_EQ(monitorLines().back(), "KLTCP_ExecPAICommand(): Ende, PAIReturn.iRetVal = -5");
}

TEST_F(PaiCommand, TellsTheMonitorEveryStep) {
    command.hpwInpData = reinterpret_cast<std::uint16_t*>(std::uintptr_t{0x1234});
    command.hpwOutData = reinterpret_cast<std::uint16_t*>(std::uintptr_t{0xABCDEF});
    command.dwOutDataLength = 4;
    // A status of 0xFFFD reads as -3. Pointers are printed as 8 lowercase hex digits, and a count
    // of 0 leaves dwOutDataLength at 0.
    ScriptedChannel link(Bytes{}.u16(0xFFFD).u32(0));
    EXPECT_EQ(run(link), -3);
    EXPECT_EQ(std::uint32_t{command.dwOutDataLength}, 0u) << "no words delivered";
    const std::vector<std::string> expected = {
        "KLTCP_ExecPAICommand(): Start, RackID = 7",
        "KLTCP_ExecPAICommand(): lpParaPIACommand:",
        "KLTCP_ExecPAICommand():   wCommand = 0x02 (2)",
        "KLTCP_ExecPAICommand():   hpwInpData = 0x00001234",
        "KLTCP_ExecPAICommand():   dwInpDataLength = 100",
        "KLTCP_ExecPAICommand():   dwInpGRAMAddr = 0x00001000",
        "KLTCP_ExecPAICommand():   hpwOutData = 0x00abcdef",
        "KLTCP_ExecPAICommand():   dwOutDataLength = 4",
        "KLTCP_ExecPAICommand():   dwOutGRAMAddr = 0x00002000",
        "KLTCP_ExecPAICommand():   dwQuitTimeout = 3008[ms]",
        "KLTCP_ExecPAICommand(): NetSend(), iRet = 0",
        "KLTCP_ExecPAICommand(): NetReceiveExact(), iRet = 0",
        "KLTCP_ExecPAICommand(): PAIReturn:",
        "KLTCP_ExecPAICommand():   iRetVal = -3",
        "KLTCP_ExecPAICommand():   dwCount = 0",
        "KLTCP_ExecPAICommand(): Ende, PAIReturn.iRetVal = -3",
    };
    EXPECT_EQ(monitorLines(), expected);
}

TEST_F(PaiCommand, AReadFailureEndsWithItsCode) {
    // Three words are announced but only two arrive. dwOutDataLength already holds 3 when the read
    // times out, and both the read line and the closing line carry -3265.
    ScriptedChannel link(Bytes{}.u16(0).u32(3) + answerWords(2));
    EXPECT_EQ(run(link), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(std::uint32_t{command.dwOutDataLength}, 3u) << "the words the device delivered";
    ASSERT_GE(monitorLines().size(), 2u);
    EXPECT_EQ(monitorLines()[monitorLines().size() - 2],
              "KLTCP_ExecPAICommand(): KLTCP_ReadBlock(), iRet = -3265");
    EXPECT_EQ(monitorLines().back(), "KLTCP_ExecPAICommand(): Ende, iRet = -3265");
}

TEST_F(PaiCommand, AMissingAnswerEndsAfterItsLine) {
    // Only 2 of the 6 answer bytes arrive. The trace stops at 12 lines: the 10 start and parameter
    // lines, then NetSend and NetReceiveExact.
    ScriptedChannel link(Bytes{}.u16(0));
    EXPECT_EQ(run(link), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(std::uint32_t{command.dwOutDataLength}, 40u) << "unchanged";
    EXPECT_EQ(monitorLines().back(), "KLTCP_ExecPAICommand(): NetReceiveExact(), iRet = -3265");
    EXPECT_EQ(monitorLines().size(), 12u);
}

TEST_F(PaiCommand, AFailedSendEndsAfterItsLine) {
    // With every send failing, the trace ends after 11 lines, at the NetSend line with -3438. No
    // receive is started.
    ScriptedChannel link;
    link.abandon();
    EXPECT_EQ(run(link), KLTCP_ERR_NOTSOCK);
    EXPECT_EQ(monitorLines().back(), "KLTCP_ExecPAICommand(): NetSend(), iRet = -3438");
    EXPECT_EQ(monitorLines().size(), 11u);
    EXPECT_TRUE(link.timeouts.empty());
}

TEST_F(PaiCommand, WithoutMonitorNothingIsFormatted) {
    ScriptedChannel link(Bytes{}.u16(0).u32(0));
    // MonitorTrace(nullptr) formats and delivers no lines.
    EXPECT_EQ(execPaiCommand(link, 7, command, MonitorTrace(nullptr)), 0);
    EXPECT_TRUE(monitorLines().empty());
}

// The process's monitor: a trace made while it was set stops calling it once
// it is removed (its code may be unloaded right after), and a new monitor is
// not handed the lines of a command that started before it.
TEST(ProcessMonitor, IsNeverCalledOnceRemoved) {
    monitorLines().clear();
    setMonitor(recordLine);
    // A default trace looks up the process monitor on each line. So the line written after removal
    // is dropped, and the same trace reaches the monitor again once it is set.
    const MonitorTrace trace;
    trace.line("while set %d", 1);
    setMonitor(nullptr);
    trace.line("after removal %d", 2);
    EXPECT_EQ(monitorLines(), std::vector<std::string>{"while set 1"});
    setMonitor(recordLine);
    trace.line("set again %d", 3);
    EXPECT_EQ(monitorLines(), (std::vector<std::string>{"while set 1", "set again 3"}));
    // The process monitor is cleared again so that later tests do not write into `monitorLines`.
    setMonitor(nullptr);
}

}  // namespace
}  // namespace kltcp::testing
