#include "channels/global_blocks.h"

#include <kvt/platform.h>

#include <cstdint>

namespace kltcp {
namespace {

// GMEM_SHARE of the platform: the blocks may be handed to other modules of
// the process. It changes nothing here and is kept for the record of flags.
constexpr std::uint32_t GlobalShare = 0x2000;
constexpr std::uint32_t AnswerBlockFlags = GHND | GlobalShare;

}  // namespace

LockedGlobalBlocks::~LockedGlobalBlocks() {
    for (HGLOBAL block : blocks_) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

void* LockedGlobalBlocks::allocate(std::size_t bytes) {
    blocks_.reserve(blocks_.size() + 1);  // so that a new block is never lost to a failed push_back
    HGLOBAL block = GlobalAlloc(AnswerBlockFlags, bytes);
    if (block == nullptr) return nullptr;
    void* data = GlobalLock(block);
    if (data == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    blocks_.push_back(block);
    return data;
}

}  // namespace kltcp
