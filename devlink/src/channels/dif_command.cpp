/*
 * Runs one DIF command: the frame header and the caller's input leave in one gather send, and then
 * the answer is read into the record, either as blocks or as a single 32-bit result.
 */
#include "channels/dif_command.h"

#include "channels/dif_answer.h"
#include "commands/command_io.h"

namespace kltcp {

bool difAnswersInBlocks(std::uint16_t code) {
    return code == 51 || code == 52;
}

std::int32_t execDifCommand(CommandLink& link, GatherSender& gather, std::uint16_t code,
                            KLTCP_DIF_COMMAND& record, const AnswerLimits& limits) {
    // Resetting first means every early return leaves result -5 and no answer data in the record.
    resetDifAnswer(record);
    const RequestBuilder header(code, DifHeaderLength, record.inputLength);
    const SendBuffer request[] = {{header.bytes().data(), header.size()},
                                  {record.inputData, record.inputLength}};
    if (const std::int32_t status = gather.sendGather(request); status != KLTCP_OK) return status;
    if (difAnswersInBlocks(code)) return receiveDifAnswer(link, record, limits);
    std::int32_t result = 0;
    if (const std::int32_t status = receiveI32(link, link.responseTimeout(), result); status != KLTCP_OK) {
        return status;
    }
    record.result = result;
    return KLTCP_OK;
}

}  // namespace kltcp
