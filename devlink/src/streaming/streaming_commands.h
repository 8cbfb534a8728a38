// The channel streaming registration on a command connection: activation
// (54), channel list (55), process variable list (69), pseudo channel
// request (64) and the attach identifier (72). Every answer is awaited with
// the response time-out; the results are the device's.
#pragma once

#include <kltcp20.h>

#include <cstddef>
#include <cstdint>

#include "commands/command_link.h"

namespace kltcp {

enum class StreamingCommand : std::uint16_t {
    Activate = 54,
    RegisterChannels = 55,
    RequestPseudoChannel = 64,
    RegisterProcessVariables = 69,
    AttachId = 72,
};

inline constexpr std::size_t ChannelEntryBytes = KLTCP_CHANNEL_ENTRY_SIZE;
inline constexpr std::uint32_t MaxProcessVariables = KLTCP_PV_LIST_MAX_ENTRIES;
inline constexpr std::size_t AttachAnswerHead = 16;

// `port` and `mode` are set to 0xFFFFFFFF first and filled when the device's
// result is 0; the result, or a transfer status.
std::int32_t activate(CommandLink& link, std::uint32_t& port, std::uint32_t& mode);
// `list`: u16 entries, then 34 bytes per entry (any alignment).
std::int32_t registerChannelList(CommandLink& link, std::uint16_t value, const void* list);
// `list`: u32 entries, then the identifiers. KLTCP_ERR_RANGE for more than
// MaxProcessVariables entries (nothing is sent).
std::int32_t registerProcessVariables(CommandLink& link, std::uint16_t value, const std::uint32_t* list);
std::int32_t requestPseudoChannelOnce(CommandLink& link, std::uint16_t channel);
// The attach answer into `answer`: 0, KLTCP_ERR_RANGE for a text above 512
// bytes (the connection is given up), or a transfer status.
std::int32_t getAttachId(CommandLink& link, KLTCP_ATTACH_ANSWER& answer, std::uint32_t value,
                         const char* text);

}  // namespace kltcp
