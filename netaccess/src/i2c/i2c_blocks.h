// How an I2C transfer is cut into command lists: one block for up to 720
// bytes, else a first block, middle blocks and a last block. Reads never leave
// a single byte for the last block: a block carries 719 bytes when exactly 721
// remain.
#pragma once

#include <cstdint>

namespace netvan::i2c {

inline constexpr std::uint32_t kBlockBytes = 720;

enum class BlockPosition { Single, First, Middle, Last };

enum class Direction { Write, Read };

struct Block {
    BlockPosition position = BlockPosition::Single;
    std::uint32_t offset = 0;  // bytes of the transfer before this block
    std::uint32_t length = 0;  // bytes in this block
};

// The block that starts after `done` of `count` bytes (done < count, or both
// 0 for the single empty block).
Block blockAt(std::uint32_t done, std::uint32_t count, Direction direction) noexcept;

// The four codes of a transfer, chosen by the block's position (the operation
// codes of the single-block, first, middle and last lists, or the phase words
// of the address-block forms).
struct PositionCodes {
    std::uint16_t single, first, middle, last;

    std::uint16_t of(BlockPosition position) const noexcept {
        switch (position) {
            case BlockPosition::First: return first;
            case BlockPosition::Middle: return middle;
            case BlockPosition::Last: return last;
            case BlockPosition::Single: break;
        }
        return single;
    }
};

// The phase words of the address-block forms.
inline constexpr PositionCodes kPhaseWords{257, 1, 16, 256};

}  // namespace netvan::i2c
