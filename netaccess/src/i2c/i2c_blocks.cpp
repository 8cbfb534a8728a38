/*
 * Picks each block of an I2C transfer from how many bytes are already done, so the caller loops
 * until done reaches count.
 */
#include "i2c/i2c_blocks.h"

namespace netvan::i2c {

Block blockAt(std::uint32_t done, std::uint32_t count, Direction direction) noexcept {
    if (done == 0 && count <= kBlockBytes) return {BlockPosition::Single, 0, count};
    const std::uint32_t remaining = count - done;
    if (remaining <= kBlockBytes) return {BlockPosition::Last, done, remaining};
    // A read keeps at least two bytes for its last block.
    const std::uint32_t length = direction == Direction::Read && remaining == kBlockBytes + 1 ? kBlockBytes - 1
                                                                                            : kBlockBytes;
    // With 1441 bytes to read, the first block takes 720 and leaves 721, so the middle block
    // carries 719 and the last carries 2.
    return {done == 0 ? BlockPosition::First : BlockPosition::Middle, done, length};
}

}  // namespace netvan::i2c
