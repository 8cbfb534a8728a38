// Transfer failures on a connection to a simulated device: each closes the
// connection, is reported with its own code, and tells the network access
// library (a counting stand-in loaded into this process) exactly once.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <kvt/platform.h>

#include <functional>
#include <string>
#include <vector>

#include "kvt/devsim/device.h"
#include "kvt/test/closed_counter.h"
#include "simulated_device.h"
#include "wire_bytes.h"

namespace kltcp::test {
namespace {

using kltcp::testing::frame;

// The counting stand-in for the network access library.
using kvt::test::closedCounter;

class TransferFailureTest : public SimulatorTest {
  protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // GTEST_SKIP in the base SetUp only returns from that function. Without this check the
        // fixture would go on and start the simulator outside the private network.
        if (IsSkipped()) return;
        ASSERT_TRUE(closedCounter().loaded()) << kvt::test::kClosedCounterLibrary;
        closedCounter().reset();
        start();
        connection = connect();
        ASSERT_NE(connection, KLTCP_NO_CONNECTION);
        // Clears the log after connecting, so requestsOf in a test body sees only the requests
        // that body sent.
        device().requests().clear();
    }
    void setFaults(const kvt::devsim::FaultKnobs& knobs) { device().faults().set(knobs); }
    // The connection was closed: the socket library no longer knows it.
    void expectClosed() {
        const std::uint8_t byte = 0;
        // A one-byte send serves as the probe. KLTCP_ERR_NOTSOCK means the connection number is no
        // longer known to the library.
        EXPECT_EQ(NetSend(connection, &byte, 1), KLTCP_ERR_NOTSOCK);
    }

    std::uint32_t connection = KLTCP_NO_CONNECTION;
};

// One parameter of CommandFailureTest: the faults set on Dev1, the export to call, and the status
// it must return. name becomes the suffix of the test name.
struct FailureCase {
    const char* name;
    kvt::devsim::FaultKnobs faults;
    std::function<int32_t(std::uint32_t connection)> command;
    int32_t status;
};

int32_t readBlockOf(std::uint32_t connection, std::uint32_t words) {
    std::vector<std::uint16_t> buffer(words);
    return KLTCP_ReadBlock(connection, 0x210000, buffer.data(), words);
}

// Each fault is paired with a command that runs into it. readBlockOf(c, 5000) asks for 5000 words,
// that is 10000 bytes, so a cut after 100 bytes or a stall after 100 falls well inside the answer.
// The 1500 ms delay outlasts the 400 ms time-out that the test sets.
std::vector<FailureCase> failureCases() {
    kvt::devsim::FaultKnobs silent;
    silent.drop_answers = true;
    kvt::devsim::FaultKnobs closesMidAnswer;
    closesMidAnswer.cut_after = 100;
    kvt::devsim::FaultKnobs closesEarly;
    closesEarly.cut_after = 10;
    kvt::devsim::FaultKnobs shortAnswer;
    shortAnswer.stall_after = 100;
    kvt::devsim::FaultKnobs slow;
    slow.answer_delay_ms = 1500;
    return {
        {"NeverAnswers", silent, [](std::uint32_t c) { return readBlockOf(c, 10); }, KLTCP_ERR_TIMEOUT},
        {"NeverAcknowledges", silent,
         [](std::uint32_t c) {
             const std::uint16_t words[2] = {1, 2};
             return KLTCP_WriteBlock(c, 0x00A00000, words, 2, 2);
         },
         KLTCP_ERR_TIMEOUT},
        {"AnswersTooSlowly", slow, [](std::uint32_t c) { return KLTCP_SetReboot(c); }, KLTCP_ERR_TIMEOUT},
        {"SendsFewerBytesThanAnnounced", shortAnswer, [](std::uint32_t c) { return readBlockOf(c, 5000); },
         KLTCP_ERR_TIMEOUT},
        {"ClosesInsideAnAnswer", closesMidAnswer, [](std::uint32_t c) { return readBlockOf(c, 5000); },
         KLTCP_ERR_EMPTYREAD},
        {"ClosesInsideALongName", closesEarly,
         [](std::uint32_t c) {
             char name[33];
             return KLTCP_GetuNodyraName(c, name);
         },
         KLTCP_ERR_EMPTYREAD},
    };
}

class CommandFailureTest : public TransferFailureTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CommandFailureTest, ClosesTheConnectionAndTellsTheNetworkAccessLibraryOnce) {
    const FailureCase& c = GetParam();
    // 400 ms keeps every timed-out case far below the 5000 ms bound checked after the call.
    // TearDown puts the default back.
    answerTimeout(400);
    setFaults(c.faults);
    const std::uint32_t start = GetTickCount();
    EXPECT_EQ(c.command(connection), c.status);
    // GetTickCount values are unsigned, so the difference stays correct even if the tick count
    // wraps during the call.
    EXPECT_LT(GetTickCount() - start, 5000u) << "waited far beyond the time-out";
    // Exactly one close notice per failure. A second notice would mean the connection was closed
    // twice.
    EXPECT_EQ(closedCounter().count(connection), 1u);
    expectClosed();
}

INSTANTIATE_TEST_SUITE_P(Faults, CommandFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const auto& testCase) { return testCase.param.name; });

// The answer time-out as the export documents it: 0 is the default, values
// above KLTCP_MAX_TIMEOUT_MS are that one, and the extra wait of an
// acknowledged command never wraps the sum into an expired time-out.
TEST_F(TransferFailureTest, AnswerTimeOutsAreBoundedAsDocumented) {
    struct Case {
        const char* name;
        std::uint32_t timeoutMs;
        std::uint32_t answerDelayMs;
        int32_t status;
    };
    // Each row runs both commands. The 300 ms delay separates the default (0), which must outlast
    // it, from 1 ms, which must not. The rows without a delay only require that the command does
    // not time out at once.
    const Case cases[] = {
        {"0 is the default", 0, 300, KLTCP_OK},
        {"1 ms", 1, 300, KLTCP_ERR_TIMEOUT},
        {"the longest", KLTCP_MAX_TIMEOUT_MS, 0, KLTCP_OK},
        {"above the longest", 0xFFFFFFFFu, 0, KLTCP_OK},
    };
    using Command = std::function<int32_t(std::uint32_t connection)>;
    const std::pair<const char*, Command> commands[] = {
        {"KLTCP_ReadValue",
         [](std::uint32_t c) {
             std::uint16_t value = 0;
             return KLTCP_ReadValue(c, 0x210000, &value);
         }},
        {"KLTCP_SetReboot (with an extra wait)", [](std::uint32_t c) { return KLTCP_SetReboot(c); }},
    };
    for (const Case& c : cases) {
        for (const auto& [commandName, command] : commands) {
            SCOPED_TRACE(std::string(c.name) + ", " + commandName);
            answerTimeout(c.timeoutMs);
            kvt::devsim::FaultKnobs knobs;
            knobs.answer_delay_ms = c.answerDelayMs;
            setFaults(knobs);
            EXPECT_EQ(command(connection), c.status);
            // A failed command has closed the connection. The faults are cleared and a new
            // connection is made before the next command, and connect records it for TearDown.
            if (c.status != KLTCP_OK) {
                expectClosed();
                setFaults({});
                connection = connect();
            }
        }
    }
}

TEST_F(TransferFailureTest, BlockingReceiveSeesTheDeviceCloseInsideAnAnswer) {
    kvt::devsim::FaultKnobs knobs;
    knobs.cut_after = 10;
    setFaults(knobs);
    // The request is sent by hand so that NetReceive can read the raw answer and count the bytes
    // that arrive before the close.
    const auto request = frame(3, 12, 100).u32(0x210000).bytes;
    ASSERT_EQ(NetSend(connection, request.data(), static_cast<uint32_t>(request.size())), 0);
    std::vector<std::uint8_t> buffer(200);
    std::uint32_t total = 0;
    int32_t status = 0;
    // Up to 20 receives with time 0, stopping at the first nonzero status. With cut_after 10 the
    // device sends 10 bytes and closes, so total reaches 10 and the last status is
    // KLTCP_ERR_CLOSED.
    for (int i = 0; i < 20 && status == 0; ++i) {
        std::uint32_t received = 0;
        status = NetReceive(connection, buffer.data() + total, 200 - total, &received, 0);
        total += received;
    }
    EXPECT_EQ(status, KLTCP_ERR_CLOSED);
    EXPECT_EQ(total, 10u);
    EXPECT_EQ(closedCounter().count(connection), 1u);
    expectClosed();
}

TEST_F(TransferFailureTest, ReceiveExactWithoutTimeIsATimeOut) {
    std::uint8_t byte = 0;
    // No request was sent, so with time 0 nothing can arrive. This counts as a time-out, and it
    // closes the connection with one notice.
    EXPECT_EQ(NetReceiveExact(connection, &byte, 1, 0), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(closedCounter().count(connection), 1u);
    expectClosed();
}

TEST_F(TransferFailureTest, ReceiveArgumentsAreCheckedWithoutClosing) {
    std::uint32_t received = 7;
    // A zero length returns 0 even with a null buffer and a null count, so length is checked
    // before the pointers. A null pointer with length 4 gives KLTCP_ERR_NULLARG.
    EXPECT_EQ(NetReceive(connection, nullptr, 0, nullptr, 100), 0) << "length 0 before any check";
    EXPECT_EQ(NetReceive(connection, nullptr, 4, &received, 100), KLTCP_ERR_NULLARG);
    std::uint8_t buffer[4];
    EXPECT_EQ(NetReceive(connection, buffer, 4, nullptr, 100), KLTCP_ERR_NULLARG);
    EXPECT_EQ(NetReceiveExact(connection, nullptr, 0, 0), 0);
    EXPECT_EQ(NetSend(connection, nullptr, 0), 0);
    // None of these argument errors closed the connection, and the read below still works on it.
    EXPECT_EQ(closedCounter().count(connection), 0u);
    std::uint16_t value = 0;
    EXPECT_EQ(KLTCP_ReadValue(connection, 0, &value), 0);
}

// NetHangup closes without a notice, and KLTCP_Hangup sends one. The counter is reset in between,
// so the second count covers only the second connection.
TEST_F(TransferFailureTest, NetHangupDoesNotNotifyButKltcpHangupDoes) {
    EXPECT_EQ(NetHangup(connection), 0);
    EXPECT_EQ(closedCounter().count(connection), 0u);
    expectClosed();
    const std::uint32_t second = connect();
    ASSERT_NE(second, KLTCP_NO_CONNECTION);
    closedCounter().reset();
    EXPECT_EQ(KLTCP_Hangup(second), 0);
    EXPECT_EQ(closedCounter().count(second), 1u);
    // A connection number that was never handed out also returns 0.
    EXPECT_EQ(NetHangup(0x7FFFFFF0u), 0) << "an unknown connection";
}

TEST_F(TransferFailureTest, GatherSendReachesTheDevice) {
    // The header and the address travel as two buffers of one send. The device must log them as
    // the single request that frame(1, 12, 0).u32(address) builds, and answer with the word poked
    // beforehand.
    const auto header = frame(1, 12, 0).bytes;
    const std::uint32_t address = 0x00A00001;  // a word the device gives no meaning
    device().memory().poke(address, 0x4242);
    // const_cast is needed because the buffer fields take a non-const char pointer.
    const KLTCP_BUFFER buffers[2] = {{static_cast<uint32_t>(header.size()),
                                      reinterpret_cast<char*>(const_cast<std::uint8_t*>(header.data()))},
                                     {4, reinterpret_cast<char*>(const_cast<std::uint32_t*>(&address))}};
    ASSERT_EQ(NetSendMultipleBuffers(connection, 2, buffers), 0);
    std::uint16_t value = 0;
    ASSERT_EQ(NetReceiveExact(connection, &value, 2, 5000), 0);
    EXPECT_EQ(value, 0x4242);
    EXPECT_EQ(requestsOf(device()).back(), frame(1, 12, 0).u32(address).bytes);
    EXPECT_EQ(NetSendMultipleBuffers(connection, 1, nullptr), KLTCP_ERR_NULLARG);
}

// The repeat rule of KLTCP_ReadValue against a device that answers after
// 1600 ms: the state word 0x500286 with bit 7 clear is not asked for again.
struct SlowValueCase {
    // requests is how many reads the device must log. 1 means the library waited for the slow
    // answer, and 2 means it asked again.
    const char* name;
    std::uint32_t address;
    std::uint16_t value;
    std::size_t requests;
};

class SlowValueTest : public TransferFailureTest, public ::testing::WithParamInterface<SlowValueCase> {};

TEST_P(SlowValueTest, SlowAnswerIsAskedForAgainUnlessItIsTheStateWord) {
    const SlowValueCase& c = GetParam();
    device().memory().poke(c.address, c.value);
    kvt::devsim::FaultKnobs slow;
    slow.answer_delay_ms = 1600;
    setFaults(slow);
    std::uint16_t value = 0;
    ASSERT_EQ(KLTCP_ReadValue(connection, c.address, &value), 0);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(requestsOf(device()).size(), c.requests);
}

// 0x0012 has bit 7 (0x80) clear, so there is one request. 0x0085 has it set, so there are two.
// Address 0x500287 is another word, so it gets two requests even with the value 0x0012.
INSTANTIATE_TEST_SUITE_P(RepeatRule, SlowValueTest,
                         ::testing::Values(SlowValueCase{"StateWordBit7Clear", 0x500286, 0x0012, 1},
                                           SlowValueCase{"StateWordBit7Set", 0x500286, 0x0085, 2},
                                           SlowValueCase{"OtherWord", 0x500287, 0x0012, 2}),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace kltcp::test
