#include "channels/dif_answer.h"

#include <array>

#include "channels/heap_answer.h"
#include "connection/frame_header.h"

namespace kltcp {
namespace {

// Empty blocks that announce more, in a row, before the answer is refused: a
// device that kept sending them would hold the caller for ever (blocks with
// data are bounded by the answer limit).
constexpr int MaxEmptyBlocksInARow = 16;

}  // namespace

void resetDifAnswer(KLTCP_DIF_COMMAND& record) {
    record.result = NoResultYet;
    record.answerLength = 0;
    record.answerData = nullptr;
}

std::int32_t receiveDifAnswer(CommandLink& link, KLTCP_DIF_COMMAND& record, const AnswerLimits& limits) {
    resetDifAnswer(record);
    HeapAnswer answer;
    std::uint32_t total = 0;
    std::int32_t result = 0;
    int emptyInARow = 0;
    do {
        std::array<std::uint8_t, DifBlockHeaderSize> header{};
        if (const std::int32_t status =
                link.receiveExact(header.data(), DifBlockHeaderSize, link.responseTimeout());
            status != KLTCP_OK) {
            return status;
        }
        result = static_cast<std::int32_t>(readU32(header.data()));
        const std::uint32_t length = readU32(header.data() + 4);
        if (length == 0) {
            if (result == KLTCP_MORE_DATA && ++emptyInARow > MaxEmptyBlocksInARow) {
                link.abandon();
                return KLTCP_ERR_ANSWER;
            }
            continue;
        }
        emptyInARow = 0;
        if (length > limits.maxBytes - total) return refuseAnswer(link);
        if (!answer.grow(std::size_t{total} + length)) return refuseAnswer(link);
        if (const std::int32_t status =
                link.receiveExact(answer.data() + total, length, link.responseTimeout());
            status != KLTCP_OK) {
            return status;
        }
        total += length;
    } while (result == KLTCP_MORE_DATA);
    record.result = result;
    record.answerLength = total;
    record.answerData = answer.release();
    return KLTCP_OK;
}

}  // namespace kltcp
