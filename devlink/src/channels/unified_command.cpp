/*
 * Validates a unified command record, builds its request header, and sends the header together
 * with every item's data in one gather send before handing the answer to receiveUnifiedAnswer.
 * unifiedRequestHeader and execUnifiedCommand read `items` without checks, so checkUnifiedCommand
 * must have passed first.
 */
#include "channels/unified_command.h"

#include "channels/unified_answer.h"
#include "connection/frame_header.h"

namespace kltcp {

std::int32_t checkUnifiedCommand(const KLTCP_UNIFIED_COMMAND* record) {
    if (record == nullptr) return KLTCP_ERR_NULLARG;
    // A null item array is accepted only when there are no items.
    if (record->itemCount > 0 && record->items == nullptr) return KLTCP_ERR_ARG;
    // The count is bounded before the loop, so an oversized count never makes the loop walk the
    // array.
    if (record->itemCount > KLTCP_UNIFIED_MAX_ITEMS) return KLTCP_ERR_RANGE;
    for (std::uint32_t i = 0; i < record->itemCount; ++i) {
        if (record->items[i].length > 0 && record->items[i].data == nullptr) return KLTCP_ERR_ARG;
    }
    return KLTCP_OK;
}

std::vector<std::uint8_t> unifiedRequestHeader(const KLTCP_UNIFIED_COMMAND& record) {
    // The first four bytes are the frame's; the command values take the place of the data length.
    RequestBuilder header(UnifiedCommandCode,
                          static_cast<std::uint16_t>(UnifiedHeaderSize + 4 * record.itemCount),
                          record.command1);
    header.u32(record.command2).u32(record.command3).u32(record.itemCount);
    for (std::uint32_t i = 0; i < record.itemCount; ++i) header.u32(record.items[i].length);
    return header.bytes();
}

std::int32_t execUnifiedCommand(CommandLink& link, GatherSender& gather, KLTCP_UNIFIED_COMMAND& record,
                                const AnswerLimits& limits) {
    // The reset comes before sending, so a failed send also leaves the record reset.
    resetUnifiedAnswer(record);
    const std::vector<std::uint8_t> header = unifiedRequestHeader(record);
    std::vector<SendBuffer> request;
    // One buffer for the header plus one per item; each item is passed as its pointer and length.
    request.reserve(1 + record.itemCount);
    request.push_back({header.data(), static_cast<std::uint32_t>(header.size())});
    for (std::uint32_t i = 0; i < record.itemCount; ++i) {
        request.push_back({record.items[i].data, record.items[i].length});
    }
    if (const std::int32_t status = gather.sendGather(request); status != KLTCP_OK) return status;
    return receiveUnifiedAnswer(link, record, limits);
}

}  // namespace kltcp
