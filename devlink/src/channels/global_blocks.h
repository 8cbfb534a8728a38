// Locked global memory blocks that go to the caller (movable, zero-initialised,
// shareable), who releases each by its data pointer p with
// GlobalUnlock(GlobalHandle(p)) and GlobalFree(GlobalHandle(p)). Until they
// are handed over they are unlocked and freed with their owner.
#pragma once

#include <cstddef>
#include <vector>

namespace kltcp {

class LockedGlobalBlocks {
  public:
    LockedGlobalBlocks() = default;
    ~LockedGlobalBlocks();
    LockedGlobalBlocks(const LockedGlobalBlocks&) = delete;
    LockedGlobalBlocks& operator=(const LockedGlobalBlocks&) = delete;

    // A new locked block of `bytes` zero bytes; NULL when memory runs out.
    void* allocate(std::size_t bytes);
    // Hands every block over to the caller.
    void release() { blocks_.clear(); }

  private:
    std::vector<void*> blocks_;  // the handles
};

}  // namespace kltcp
