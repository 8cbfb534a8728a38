// DIF commands: the code is the command, the data length counts the bytes
// behind the header. Codes 51 and 52 are answered in blocks (i32 result, u32
// length, the bytes), the others with a 4-byte result.
#include <algorithm>

#include "../memory_commands/command_fields.h"
#include "channel_handlers.h"

namespace kvt::devsim::channels {
namespace {

Next answer_block(Request& request, int32_t result, std::span<const uint8_t> bytes) {
    memory::AnswerBytes block;
    block.u32(static_cast<uint32_t>(result)).u32(static_cast<uint32_t>(bytes.size())).bytes(bytes);
    return memory::answer(request, block.view());
}

// The data in blocks of at most `block_bytes`; every block but the last says more follow.
Next answer_in_blocks(Request& request, std::span<const uint8_t> data, uint32_t block_bytes) {
    do {
        const size_t length = std::min<size_t>(data.size(), block_bytes);
        const bool last = length == data.size();
        if (answer_block(request, last ? 0 : kDifMoreBlocks, data.first(length)) == Next::close)
            return Next::close;
        data = data.subspan(length);
    } while (!data.empty());
    return Next::serve;
}

}  // namespace

std::optional<std::vector<uint8_t>> read_channel_data(Request& request, uint64_t length) {
    if (length > kChannelMaxData) return std::nullopt;
    std::vector<uint8_t> data(static_cast<size_t>(length));
    if (!data.empty() && !request.read_data(data)) return std::nullopt;
    return data;
}

Next serve_dif_blocks(Device& device, Request& request, const CommandChannels& state) {
    auto data = read_channel_data(request, request.data_length());
    if (!data) return Next::close;
    if (const auto scripted = state.dif_blocks(device)) {
        for (const DifBlock& block : *scripted) {
            if (answer_block(request, block.result, block.bytes) == Next::close) return Next::close;
        }
        return Next::serve;
    }
    if (request.command() == kDifReverseCode) std::reverse(data->begin(), data->end());
    return answer_in_blocks(request, *data, state.dif_block_bytes(device));
}

Next serve_dif_result(Device&, Request& request) {
    const auto data = read_channel_data(request, request.data_length());
    if (!data) return Next::close;
    memory::AnswerBytes result;
    result.u32(static_cast<uint32_t>(data->size()));
    return memory::answer(request, result.view());
}

}  // namespace kvt::devsim::channels
