// Failures of the command channels against the simulated device: every
// transfer failure and every answer the library refuses leaves the record's
// outputs reset and nothing allocated, closes the connection and tells the
// network access library (a counting stand-in) once; arguments that cannot be
// sent are refused before anything goes out.
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "channel_device.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/request.h"

namespace kltcp::test {
namespace {

// The record of a command, left behind for the check.
struct Outputs {
    // Each is set only by the commands that use that kind of record, so expectReset checks only
    // what was set.
    std::optional<KLTCP_DIF_COMMAND> dif;
    std::optional<KLTCP_UNIFIED_COMMAND> unified;
};

// One command under test. Each case writes its record into Outputs so the record can be checked
// after the call returns.
struct FailureCase {
    const char* name;
    std::function<std::int32_t(std::uint32_t connection, Outputs& outputs)> command;
    bool longAnswer;  // the answer goes on beyond its first 9 bytes
};

// Four input bytes shared by the DIF and unified cases. SomeItems points one item at them and has
// one empty item.
const std::uint8_t SomeBytes[4] = {1, 2, 3, 4};
const KLTCP_UNIFIED_ITEM SomeItems[2] = {{4, const_cast<std::uint8_t*>(SomeBytes)}, {0, nullptr}};

std::vector<FailureCase> failureCases() {
    return {
        {"Pai",
         [](std::uint32_t c, Outputs&) {
             std::uint16_t output[8];
             // The output array lives on the lambda's stack and is only needed during the call.
             KLTCP_PAI_COMMAND command{kvt::devsim::kPaiCopy, nullptr, 8, 0x1000, output, 8, 0x2000, 0};
             return KLTCP_ExecPAICommand(c, &command);
         },
         true},
        {"DifBlocks",
         [](std::uint32_t c, Outputs& o) {
             o.dif = KLTCP_DIF_COMMAND{4, SomeBytes, 0, 0, 0, nullptr};
             return KLTCP_ExecDIFCommand(c, 51, &*o.dif);
         },
         true},
        {"DifResult",
         [](std::uint32_t c, Outputs& o) {
             o.dif = KLTCP_DIF_COMMAND{4, SomeBytes, 0, 0, 0, nullptr};
             // Command 53 answers with a result only, so the case is marked as not long and deep
             // faults are skipped for it.
             return KLTCP_ExecDIFCommand(c, 53, &*o.dif);
         },
         false},
        {"Unified",
         [](std::uint32_t c, Outputs& o) {
             o.unified =
                 KLTCP_UNIFIED_COMMAND{kvt::devsim::kUnifiedEcho, 0, 0, 0, 2, SomeItems, 0, 0, nullptr};
             return KLTCP_ExecUnifiedCommand(c, &*o.unified);
         },
         true},
        {"System",
         [](std::uint32_t c, Outputs&) {
             std::int32_t result = 0;
             return KLTCP_ExecSystemCommand(c, "ping", &result, 0);
         },
         false},
    };
}

struct Fault {
    const char* name;
    kvt::devsim::FaultKnobs knobs;
    std::int32_t status;
    bool deep;  // strikes only answers longer than 9 bytes
};

// drop_answers sends no answer, which ends in KLTCP_ERR_TIMEOUT. cut_after closes after that many
// answer bytes, giving KLTCP_ERR_EMPTYREAD. stall_after stops sending after that many bytes,
// giving a timeout again. The limit 2 falls inside the first field; the limit 9 only strikes
// answers longer than 9 bytes.
std::vector<Fault> faults() {
    kvt::devsim::FaultKnobs silent;
    silent.drop_answers = true;
    kvt::devsim::FaultKnobs cutEarly;
    cutEarly.cut_after = 2;
    kvt::devsim::FaultKnobs cutLate;
    cutLate.cut_after = 9;
    kvt::devsim::FaultKnobs stallsEarly;
    stallsEarly.stall_after = 2;
    kvt::devsim::FaultKnobs stallsLate;
    stallsLate.stall_after = 9;
    return {{"NeverAnswers", silent, KLTCP_ERR_TIMEOUT, false},
            {"ClosesInTheFirstField", cutEarly, KLTCP_ERR_EMPTYREAD, false},
            {"StopsInTheFirstField", stallsEarly, KLTCP_ERR_TIMEOUT, false},
            {"ClosesFurtherOn", cutLate, KLTCP_ERR_EMPTYREAD, true},
            {"StopsFurtherOn", stallsLate, KLTCP_ERR_TIMEOUT, true}};
}

struct FailureParam {
    FailureCase command;
    Fault fault;
};

// Pairs every command with every fault, but skips deep faults for commands whose answer is not
// long, since a cut after 9 bytes never strikes a shorter answer. That gives 3 × 5 + 2 × 3 = 21
// cases.
std::vector<FailureParam> failureParams() {
    std::vector<FailureParam> params;
    for (const FailureCase& command : failureCases()) {
        for (const Fault& fault : faults()) {
            if (command.longAnswer || !fault.deep) params.push_back({command, fault});
        }
    }
    return params;
}

// Short test names in the test list.
void PrintTo(const FailureParam& param, std::ostream* out) {
    *out << param.command.name << " " << param.fault.name;
}

// For each record the command filled in, expects result -5, a length or count of zero and a null
// pointer, so nothing is left allocated for the caller to free.
void expectReset(const Outputs& outputs) {
    if (outputs.dif) {
        EXPECT_EQ(outputs.dif->result, -5);
        EXPECT_EQ(outputs.dif->answerLength, 0u);
        EXPECT_EQ(outputs.dif->answerData, nullptr);
    }
    if (outputs.unified) {
        EXPECT_EQ(outputs.unified->result, -5);
        EXPECT_EQ(outputs.unified->answerCount, 0u);
        EXPECT_EQ(outputs.unified->answers, nullptr);
    }
}

class TransferFailure : public ChannelDeviceTest, public ::testing::WithParamInterface<FailureParam> {};

TEST_P(TransferFailure, ResetsTheRecordAndClosesTheConnectionOnce) {
    const FailureParam& p = GetParam();
    // Lowers the answer timeout to 300 ms so the timeout faults end the test quickly.
    shortAnswerTimeout(300);
    device().faults().set(p.fault.knobs);
    Outputs outputs;
    EXPECT_EQ(p.command.command(connection, outputs), p.fault.status);
    expectReset(outputs);
    // The closed counter must have been told exactly once for this connection, not zero times and
    // not twice.
    EXPECT_EQ(closedCounter().count(connection), 1u);
    expectClosed();
}

// The name generator joins the parts with an underscore, because gtest accepts only letters,
// digits and underscores in parameter names; PrintTo's space appears only in the printed
// parameter.
INSTANTIATE_TEST_SUITE_P(Commands, TransferFailure, ::testing::ValuesIn(failureParams()),
                         [](const auto& testCase) {
                             return std::string(testCase.param.command.name) + "_" +
                                    testCase.param.fault.name;
                         });

// A device whose answers announce more than the library takes.
class OversizedAnswers : public ChannelDeviceTest {
  protected:
    // Commands 51 and 67 both get the same 11 bytes. The library must refuse the answer on its
    // announced size alone, without waiting for data that never comes.
    void replaceHandlers(kvt::devsim::Dispatcher& dispatcher) override {
        // A DIF block of 4 GiB - 1 and a unified answer of 2^32 - 1 items;
        // neither is ever sent in full. The requests carry no data.
        const auto announce = [](const std::vector<std::uint8_t>& bytes) {
            return [bytes](kvt::devsim::Device&, kvt::devsim::Request& request) {
                request.answer().write(bytes);
                return kvt::devsim::Next::serve;
            };
        };
        dispatcher.on_command(51, announce({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}));
        dispatcher.on_command(67, announce({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}));
    }
};

// The DIF command must fail with KLTCP_ERR_NOMEM, leave the record reset, and close the connection
// once, just as transfer failures do.
TEST_F(OversizedAnswers, AreRefusedWithoutWaitingOrAllocating) {
    Outputs outputs;
    outputs.dif = KLTCP_DIF_COMMAND{0, nullptr, 0, 0, 0, nullptr};
    EXPECT_EQ(KLTCP_ExecDIFCommand(connection, 51, &*outputs.dif), KLTCP_ERR_NOMEM);
    expectReset(outputs);
    EXPECT_EQ(closedCounter().count(connection), 1u);
    expectClosed();
}

TEST_F(OversizedAnswers, AreRefusedForUnifiedCommandsToo) {
    Outputs outputs;
    // The record carries no items, so the request itself has no data.
    outputs.unified = KLTCP_UNIFIED_COMMAND{kvt::devsim::kUnifiedEcho, 0, 0, 0, 0, nullptr, 0, 0, nullptr};
    EXPECT_EQ(KLTCP_ExecUnifiedCommand(connection, &*outputs.unified), KLTCP_ERR_NOMEM);
    expectReset(outputs);
    EXPECT_EQ(closedCounter().count(connection), 1u);
    expectClosed();
}

using ArgumentChecks = ChannelDeviceTest;

// Every call in checks runs while the array is built, in order, before the loop compares any
// results. Only the two configuration calls that expect KLTCP_OK should send anything.
TEST_F(ArgumentChecks, RefuseBeforeAnythingIsSent) {
    std::int32_t result = 0;
    const std::uint32_t values[10] = {};
    const std::string tooLong(KLTCP_SYSTEM_COMMAND_MAX_LENGTH + 1, 'x');
    // Each record breaks one rule. pai has no output buffer for an output length of 1; dif has an
    // input length of 1 with no data; unified has one item but no array; tooMany has one item more
    // than KLTCP_UNIFIED_MAX_ITEMS.
    KLTCP_PAI_COMMAND pai{1, nullptr, 0, 0, nullptr, 1, 0, 0};
    KLTCP_DIF_COMMAND dif{1, nullptr, 0, 0, 0, nullptr};
    KLTCP_UNIFIED_COMMAND unified{1, 0, 0, 0, 1, nullptr, 0, 0, nullptr};
    std::vector<KLTCP_UNIFIED_ITEM> many(KLTCP_UNIFIED_MAX_ITEMS + 1, KLTCP_UNIFIED_ITEM{0, nullptr});
    KLTCP_UNIFIED_COMMAND tooMany{1, 0, 0, 0, KLTCP_UNIFIED_MAX_ITEMS + 1, many.data(), 0, 0, nullptr};
    const struct {
        const char* name;
        std::int32_t status;
        std::int32_t expected;
    } checks[] = {
        {"PAI without record", KLTCP_ExecPAICommand(connection, nullptr), KLTCP_ERR_NULLARG},
        {"PAI without output buffer", KLTCP_ExecPAICommand(connection, &pai), KLTCP_ERR_NULLARG},
        {"DIF without record", KLTCP_ExecDIFCommand(connection, 51, nullptr), KLTCP_ERR_NULLARG},
        {"DIF input length without data", KLTCP_ExecDIFCommand(connection, 51, &dif), KLTCP_ERR_ARG},
        {"DIF answer without record", KLTCP_ReceiveDIFAnswer(connection, nullptr), KLTCP_ERR_NULLARG},
        {"unified without record", KLTCP_ExecUnifiedCommand(connection, nullptr), KLTCP_ERR_NULLARG},
        {"unified items without array", KLTCP_ExecUnifiedCommand(connection, &unified), KLTCP_ERR_ARG},
        {"unified with too many items", KLTCP_ExecUnifiedCommand(connection, &tooMany), KLTCP_ERR_RANGE},
        {"system without text", KLTCP_ExecSystemCommand(connection, nullptr, &result, 0), KLTCP_ERR_NULLARG},
        {"system without result", KLTCP_ExecSystemCommand(connection, "ping", nullptr, 0), KLTCP_ERR_NULLARG},
        {"system text of 513 characters", KLTCP_ExecSystemCommand(connection, tooLong.c_str(), &result, 0),
         KLTCP_ERR_RANGE},
        {"trigger words missing", KLTCP_SetTriggerConfig(connection, nullptr, 1), KLTCP_ERR_NULLARG},
        {"trigger configuration without words", KLTCP_SetTriggerConfig(connection, nullptr, 0), KLTCP_OK},
        {"broadcast values missing", KLTCP_SetDataObjectBroadcastCfg(connection, nullptr), KLTCP_ERR_NULLARG},
        {"broadcast values", KLTCP_SetDataObjectBroadcastCfg(connection, values), KLTCP_OK},
    };
    for (const auto& check : checks) EXPECT_EQ(check.status, check.expected) << check.name;
    settle();
    const std::vector<Data> received = takeRequests();
    // The three requests are the empty trigger configuration (8 bytes), the broadcast values (44
    // bytes) and settle's ping.
    ASSERT_EQ(received.size(), 3u) << "only the empty trigger configuration, the broadcast values and settle";
    EXPECT_EQ(received[0].size(), 8u);
    EXPECT_EQ(received[1].size(), 44u);
    // Refused arguments must not close the connection.
    EXPECT_EQ(closedCounter().count(connection), 0u);
}

TEST_F(ArgumentChecks, TriggerConfigurationsBeyondTheHeaderAreRefused) {
    // One word over KLTCP_TRIGGER_CONFIG_MAX_WORDS is refused with KLTCP_ERR_RANGE. Exactly the
    // maximum is accepted, and the device keeps all of the words.
    const std::vector<std::uint16_t> words(KLTCP_TRIGGER_CONFIG_MAX_WORDS + 1, 0x0101);
    EXPECT_EQ(KLTCP_SetTriggerConfig(connection, words.data(), static_cast<std::uint16_t>(words.size())),
              KLTCP_ERR_RANGE);
    ASSERT_EQ(KLTCP_SetTriggerConfig(connection, words.data(), KLTCP_TRIGGER_CONFIG_MAX_WORDS), KLTCP_OK);
    settle();
    EXPECT_EQ(channels().trigger_config(device())->size(), KLTCP_TRIGGER_CONFIG_MAX_WORDS);
}

}  // namespace
}  // namespace kltcp::test
