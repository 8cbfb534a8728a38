// The handlers behind add_command_channels, one file per command family.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "command_channels.h"
#include "kvt/devsim/request.h"

namespace kvt::devsim::channels {

Next serve_pai(Device& device, Request& request);
Next serve_dif_blocks(Device& device, Request& request, const CommandChannels& state);
Next serve_dif_result(Device& device, Request& request);
Next serve_unified(Device& device, Request& request);
Next serve_system(Device& device, Request& request, CommandChannels& state);
Next serve_trigger_config(Device& device, Request& request, CommandChannels& state);
Next serve_broadcast_config(Device& device, Request& request, CommandChannels& state);

// The `length` data bytes behind the header; nothing when the length is
// beyond kChannelMaxData or the connection ends first.
std::optional<std::vector<uint8_t>> read_channel_data(Request& request, uint64_t length);

}  // namespace kvt::devsim::channels
