// What a client needs to open a device's data connection
// (KLTCP_ACTGetConnectParameters): the device's address, the data port and
// the attach text, each as text in a caller's buffer.
#pragma once

#include <cstdint>
#include <functional>

#include "commands/command_link.h"

namespace kltcp {

struct TextOut {
    char* text = nullptr;
    std::uint32_t size = 0;
};

struct ConnectParameterOuts {
    TextOut address;     // at least 16 bytes
    TextOut port;        // at least 6 bytes
    TextOut attachText;  // at least 512 bytes
    TextOut extra;       // optional: text and size both given or neither
    std::uint32_t* filled = nullptr;
};

// What *filled holds on success: the address, port and attach texts are filled.
inline constexpr std::uint32_t ConnectParametersFilled = 7;

// The device address of the connection as dotted text into 16 bytes: 0 or a
// status code.
using PeerAddressText = std::function<std::int32_t(char* text)>;

// Checks the outputs and empties them, asks for the attach identifier (value
// 1, no text), reads the device's address and fills the texts. The status
// codes are those of KLTCP_ACTGetConnectParameters.
std::int32_t getConnectParameters(CommandLink& link, const PeerAddressText& peerAddress,
                                  const ConnectParameterOuts& outs);

}  // namespace kltcp
