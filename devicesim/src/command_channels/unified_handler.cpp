// Unified commands (67): three command values and a number of items in the
// header, the items' lengths behind them (still in the header), then the
// items' bytes. Answered with a result (i32), the number of answer items
// (u32), their lengths and their bytes.
#include <algorithm>
#include <numeric>

#include "../memory_commands/command_fields.h"
#include "channel_handlers.h"

namespace kvt::devsim::channels {
namespace {

constexpr size_t kUnifiedHeaderSize = 20;

using Item = std::vector<uint8_t>;

// The items of the request; nothing when its lengths do not fit together.
std::optional<std::vector<Item>> read_items(Request& request) {
    const auto count = memory::header_u32(request, 16);
    if (!count || request.header_length() != kUnifiedHeaderSize + 4 * uint64_t{*count}) return std::nullopt;
    std::vector<uint32_t> lengths(*count);
    for (size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = *memory::header_u32(request, kUnifiedHeaderSize + 4 * i);
    const auto data =
        read_channel_data(request, std::accumulate(lengths.begin(), lengths.end(), uint64_t{0}));
    if (!data) return std::nullopt;
    std::vector<Item> items;
    auto next = data->begin();
    for (const uint32_t length : lengths) {
        items.emplace_back(next, next + length);
        next += length;
    }
    return items;
}

Next answer_items(Request& request, int32_t result, const std::vector<Item>& items) {
    memory::AnswerBytes answer;
    answer.u32(static_cast<uint32_t>(result)).u32(static_cast<uint32_t>(items.size()));
    for (const Item& item : items) answer.u32(static_cast<uint32_t>(item.size()));
    for (const Item& item : items) answer.bytes(item);
    return memory::answer(request, answer.view());
}

}  // namespace

Next serve_unified(Device&, Request& request) {
    const auto command = memory::header_u32(request, 4);
    auto items = read_items(request);
    if (!command || !items) return Next::close;
    switch (*command) {
        case kUnifiedEcho:
            return answer_items(request, 0, *items);
        case kUnifiedReverse:
            for (Item& item : *items) std::reverse(item.begin(), item.end());
            return answer_items(request, 0, *items);
        case kUnifiedCount:
            return answer_items(request, static_cast<int32_t>(items->size()), {});
        default:
            return answer_items(request, kUnifiedUnknown, {});
    }
}

}  // namespace kvt::devsim::channels
