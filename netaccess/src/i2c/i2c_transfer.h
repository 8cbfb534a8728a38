// I2C transfers: the block loop of the writes and the reads, each block one
// command list and its answer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "i2c/i2c_blocks.h"

namespace netvan::i2c {

// Writes the head words of a block's list (everything before the data bytes).
using HeadBuilder = std::function<void(const Block&, std::vector<std::uint16_t>&)>;

// One short list and its one answer word (signed), or the primitive's failure.
std::int32_t runSingleWordCommand(std::int32_t session, std::vector<std::uint16_t> list);

// Sends the blocks of `count` bytes, each followed by one answer word; a failed
// step or an answer other than 0 ends the transfer with that value.
std::int32_t writeTransfer(std::int32_t session, const std::uint8_t* data, std::uint32_t count,
                           const HeadBuilder& head);

// Sends the blocks' lists and receives status and n words for each; a failed
// step or a status other than 0 ends the transfer with that value; the low
// bytes of the answer words go to `buffer`.
std::int32_t readTransfer(std::int32_t session, std::uint8_t* buffer, std::uint32_t count, const HeadBuilder& head);

}  // namespace netvan::i2c
