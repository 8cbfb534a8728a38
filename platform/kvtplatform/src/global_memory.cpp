// Global memory blocks handed to callers. Every live block is registered, so an
// unknown or already freed handle is recognised instead of being dereferenced.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "kvt/platform.h"

namespace {

// data belongs to the table; size is the size asked for, even when one byte was allocated for
// zero; locks counts only for moveable blocks.
struct Block {
    void* data;
    size_t size;
    uint32_t flags;
    unsigned locks;
};

// A moveable block's handle is a token of its own (the Block record); a fixed
// block's handle is its data pointer, as on the platform.
class BlockTable {
  public:
    // A zero-byte request still allocates one byte, so the block gets its own data pointer; a
    // fixed block's handle is that pointer. Both maps are filled under one lock; when the block
    // record cannot be made, the data is freed and null returned.
    HGLOBAL add(uint32_t flags, size_t bytes) {
        const bool zero = (flags & GMEM_ZEROINIT) != 0;
        void* data = zero ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
        if (data == nullptr) return nullptr;
        auto* block = new (std::nothrow) Block{data, bytes, flags, 0};
        if (block == nullptr) {
            std::free(data);
            return nullptr;
        }
        HGLOBAL handle = (flags & GMEM_MOVEABLE) ? static_cast<HGLOBAL>(block) : data;
        try {
            std::lock_guard lock(mutex_);
            by_handle_.emplace(handle, block);
            by_data_.emplace(data, handle);
        } catch (...) {
            delete block;
            std::free(data);
            return nullptr;
        }
        return handle;
    }

    // Only moveable blocks count locks; a fixed block hands back its data without counting.
    void* lock(HGLOBAL handle) {
        std::lock_guard lock(mutex_);
        Block* block = find(handle);
        if (block == nullptr) return nullptr;
        if (block->flags & GMEM_MOVEABLE) ++block->locks;
        return block->data;
    }

    // 1 while locks remain after this one, 0 when the last is released, the handle is unknown or
    // it was not locked; fixed blocks always give 0.
    int unlock(HGLOBAL handle) {
        std::lock_guard lock(mutex_);
        Block* block = find(handle);
        if (block == nullptr || block->locks == 0) return 0;
        return --block->locks > 0 ? 1 : 0;
    }

    // Unregistered under the lock and freed after it; once erased, no other call can find the
    // block, and a second free of the handle returns false.
    bool remove(HGLOBAL handle) {
        Block* block = nullptr;
        {
            std::lock_guard lock(mutex_);
            block = find(handle);
            if (block == nullptr) return false;
            by_data_.erase(block->data);
            by_handle_.erase(handle);
        }
        std::free(block->data);
        delete block;
        return true;
    }

    // Only a block's start pointer is registered, so a pointer inside a block gives null.
    HGLOBAL handle_of(const void* data) {
        std::lock_guard lock(mutex_);
        auto it = by_data_.find(data);
        return it == by_data_.end() ? nullptr : it->second;
    }

    size_t size(HGLOBAL handle) {
        std::lock_guard lock(mutex_);
        Block* block = find(handle);
        return block == nullptr ? 0 : block->size;
    }

  private:
    Block* find(HGLOBAL handle) {
        auto it = by_handle_.find(handle);
        return it == by_handle_.end() ? nullptr : it->second;
    }

    std::mutex mutex_;
    std::unordered_map<HGLOBAL, Block*> by_handle_;
    std::unordered_map<const void*, HGLOBAL> by_data_;
};

BlockTable& blocks() {
    static BlockTable* table = new BlockTable;  // never destroyed: blocks may outlive static destructors
    return *table;
}

}  // namespace

extern "C" HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
    try {
        return blocks().add(flags, bytes);
    } catch (...) {
        return nullptr;
    }
}

extern "C" void* GlobalLock(HGLOBAL block) {
    if (block == nullptr) return nullptr;
    return blocks().lock(block);
}

extern "C" int GlobalUnlock(HGLOBAL block) {
    if (block == nullptr) return 0;
    return blocks().unlock(block);
}

// Null on success; an unknown or already freed handle comes back unchanged.
extern "C" HGLOBAL GlobalFree(HGLOBAL block) {
    if (block == nullptr) return nullptr;
    return blocks().remove(block) ? nullptr : block;
}

extern "C" HGLOBAL GlobalHandle(const void* data) {
    if (data == nullptr) return nullptr;
    return blocks().handle_of(data);
}

// The size asked for, so a zero-byte block reads 0, the same as an unknown handle.
extern "C" size_t GlobalSize(HGLOBAL block) {
    if (block == nullptr) return 0;
    return blocks().size(block);
}
