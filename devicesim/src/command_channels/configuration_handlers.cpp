// The configuration writes, kept per device and not answered: the trigger
// configuration (15: the words follow the frame header inside the header,
// the data length counts them) and the data object broadcast configuration
// (68: ten values behind the code and the length 44).
#include "../memory_commands/command_fields.h"
#include "channel_handlers.h"

namespace kvt::devsim::channels {

Next serve_trigger_config(Device& device, Request& request, CommandChannels& state) {
    const auto words = request.extra();
    if (request.header_length() < kFrameHeaderSize || words.size() != 2 * uint64_t{request.data_length()}) {
        return Next::close;
    }
    std::vector<uint16_t> values(words.size() / 2);
    memory::words_from_bytes(words, values);
    state.keep_trigger_config(device, std::move(values));
    return Next::serve;
}

Next serve_broadcast_config(Device& device, Request& request, CommandChannels& state) {
    if (request.header_length() != 4 + 4 * kBroadcastConfigValues) return Next::close;
    std::array<uint32_t, kBroadcastConfigValues> values{};
    for (size_t i = 0; i < values.size(); ++i) values[i] = *memory::header_u32(request, 4 + 4 * i);
    state.keep_broadcast_config(device, values);
    return Next::serve;
}

}  // namespace kvt::devsim::channels
