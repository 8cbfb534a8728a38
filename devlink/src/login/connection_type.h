// The connection type request (command 71) with the device's
// challenge-response log-in.
#pragma once

#include <kltcp20.h>

#include <cstdint>

#include "commands/command_link.h"
#include "connection/connection_passwords.h"

namespace kltcp {

inline constexpr std::uint16_t ConnectionTypeCommand = 71;
inline constexpr std::size_t ConnectionTypeAnswerHead = 12;

// Asks for `type` with `text`; when the device demands the log-in, answers
// its challenge with the password that `passwords` gives for `connection`
// and receives the second answer into `answer`. The status codes are those
// of KLTCP_SetConnectionType.
std::int32_t setConnectionType(CommandLink& link, ConnectionPasswords& passwords, ConnectionHandle connection,
                               KLTCP_CONNECTION_TYPE_ANSWER& answer, std::uint32_t type, const char* text);

}  // namespace kltcp
