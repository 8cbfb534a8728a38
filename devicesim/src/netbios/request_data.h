// Reading the data of a NetBIOS request and sending its answer message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "../memory_commands/command_fields.h"
#include "kvt/devsim/dispatch.h"

namespace kvt::devsim::netbios {

// The most words one answer message holds (a message is at most 65535 bytes).
inline constexpr uint32_t kMaxAnswerWords = 0x7FFF;

// The first `count` words of the request's data; nothing when it carries fewer.
std::optional<std::vector<uint16_t>> data_words(const NetbiosRequest& request, size_t count);

// Sends one answer message: serve on, or close when the session broke.
Next reply(NetbiosReply& out, std::span<const uint8_t> message);
Next reply_u16(NetbiosReply& out, uint16_t value);
Next reply_words(NetbiosReply& out, std::span<const uint16_t> words);

}  // namespace kvt::devsim::netbios
