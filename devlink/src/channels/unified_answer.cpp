/*
 * Reads a unified answer in stages: the result, the item count, all item lengths, then each item's
 * bytes. The announced count and the summed lengths are checked against the limits before anything
 * is allocated. Blocks come from a LockedGlobalBlocks object, and release() is reached only once
 * every item has arrived. The record's answer fields are written only at the end of the successful
 * path.
 */
#include "channels/unified_answer.h"

#include <numeric>
#include <vector>

#include "channels/answer_wait.h"
#include "channels/global_blocks.h"
#include "commands/command_io.h"

namespace kltcp {
namespace {

// Receives every length in one call of 4 bytes per entry and decodes them little-endian. The
// caller sizes `lengths` to the announced count.
std::int32_t receiveLengths(CommandLink& link, std::vector<std::uint32_t>& lengths) {
    std::vector<std::uint8_t> bytes(lengths.size() * 4);
    if (const std::int32_t status =
            link.receiveExact(bytes.data(), static_cast<std::uint32_t>(bytes.size()), link.responseTimeout());
        status != KLTCP_OK) {
        return status;
    }
    for (std::size_t i = 0; i < lengths.size(); ++i) lengths[i] = readU32(bytes.data() + 4 * i);
    return KLTCP_OK;
}

}  // namespace

void resetUnifiedAnswer(KLTCP_UNIFIED_COMMAND& record) {
    record.result = NoResultYet;
    record.answerCount = 0;
    record.answers = nullptr;
}

std::int32_t receiveUnifiedAnswer(CommandLink& link, KLTCP_UNIFIED_COMMAND& record,
                                  const AnswerLimits& limits) {
    // The reset comes first, so every early return below leaves the record in its reset state.
    resetUnifiedAnswer(record);
    std::int32_t result = 0;
    // Only the result is awaited with the extra wait, because the device answers it after running
    // the command.
    if (const std::int32_t status = receiveI32(link, responseTimeoutPlus(link, record.extraWaitMs), result);
        status != KLTCP_OK) {
        return status;
    }
    std::int32_t countField = 0;
    if (const std::int32_t status = receiveI32(link, link.responseTimeout(), countField);
        status != KLTCP_OK) {
        return status;
    }
    // The count is reinterpreted as unsigned, so a field of -1 becomes 4294967295 and must pass
    // the maxItems check.
    const auto count = static_cast<std::uint32_t>(countField);
    // With no items, no lengths follow; only the result is stored.
    if (count == 0) {
        record.result = result;
        return KLTCP_OK;
    }
    if (count > limits.maxItems) return refuseAnswer(link);

    std::vector<std::uint32_t> lengths(count);
    if (const std::int32_t status = receiveLengths(link, lengths); status != KLTCP_OK) return status;
    // The lengths are summed in 64 bits so the total cannot wrap before it is compared: two
    // lengths of 0xFFFFFFFF give 0x1FFFFFFFE.
    const std::uint64_t total = std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0});
    if (total > limits.maxBytes) return refuseAnswer(link);

    LockedGlobalBlocks blocks;
    auto* answers = static_cast<KLTCP_UNIFIED_ITEM*>(blocks.allocate(count * sizeof(KLTCP_UNIFIED_ITEM)));
    if (answers == nullptr) return refuseAnswer(link);
    for (std::uint32_t i = 0; i < count; ++i) {
        answers[i].length = lengths[i];
        // Nothing is read for an empty item either; its length of 0 is all the record gets.
        if (lengths[i] == 0) continue;  // no block for an empty item
        void* data = blocks.allocate(lengths[i]);
        if (data == nullptr) return refuseAnswer(link);
        answers[i].data = data;
        if (const std::int32_t status = link.receiveExact(data, lengths[i], link.responseTimeout());
            status != KLTCP_OK) {
            return status;
        }
    }
    // The record points at the items only from here on, never at a partly received answer.
    blocks.release();
    record.result = result;
    record.answerCount = count;
    record.answers = answers;
    return KLTCP_OK;
}

}  // namespace kltcp
