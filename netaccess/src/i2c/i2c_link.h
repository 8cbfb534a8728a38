// The two I2C primitives of a session: send a command list, receive answer
// words. TCP/IP through the device link, NetBIOS as request 0x0D and plain
// session receives.
#pragma once

#include <cstdint>
#include <span>

namespace netvan::i2c {

// 0 for an empty list (nothing sent); else the primitive's code.
std::int32_t sendList(std::int32_t session, std::span<const std::uint16_t> words);
// Fills `words` with the device's answer; 0 for none wanted.
std::int32_t receiveAnswer(std::int32_t session, std::span<std::uint16_t> words);

}  // namespace netvan::i2c
