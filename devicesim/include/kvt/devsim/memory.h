// Device memory: 16-bit words at 32-bit word addresses. Sparse (words never
// written read 0) and safe to use from every connection thread.
//
// Behaviour hangs on address ranges through hooks: a read hook computes the
// value that a client reads (e.g. busy bits of a flash status word), a write
// hook takes over a client's write (e.g. a command word that starts an
// action). Hooks run without any lock of the memory held, so they may call
// back into it; peek and poke reach the stored words without hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

namespace kvt::devsim {

class DeviceMemory {
  public:
    // Returns the value answered for `address`; `stored` is the word in memory.
    using ReadHook = std::function<uint16_t(uint32_t address, uint16_t stored)>;
    // Turns the stored words of a run from `first` on into the answered ones,
    // in place: one call for all hooked words of a block read, so that a
    // model covering a large range costs nothing per word when it has
    // nothing to change.
    using BlockReadHook = std::function<void(uint32_t first, std::span<uint16_t> words)>;
    // Replaces the store of `value` at `address` (the hook pokes if it wants the word kept).
    using WriteHook = std::function<void(uint32_t address, uint16_t value)>;

    DeviceMemory();
    ~DeviceMemory();
    DeviceMemory(const DeviceMemory&) = delete;
    DeviceMemory& operator=(const DeviceMemory&) = delete;

    // Client access, through the hooks. Blocks run word by word from `address`
    // upwards; addresses wrap at 2^32.
    uint16_t read(uint32_t address) const;
    void write(uint32_t address, uint16_t value);
    void read_block(uint32_t address, std::span<uint16_t> words) const;
    void write_block(uint32_t address, std::span<const uint16_t> words);

    // The stored words, without hooks.
    uint16_t peek(uint32_t address) const;
    void poke(uint32_t address, uint16_t value);
    void poke_block(uint32_t address, std::span<const uint16_t> words);

    // Attaches a hook to the addresses first..last (inclusive). Returns false,
    // and attaches nothing, when the range is reversed or overlaps a hook of
    // the same kind.
    bool on_read(uint32_t first, uint32_t last, ReadHook hook);
    bool on_read_block(uint32_t first, uint32_t last, BlockReadHook hook);
    bool on_write(uint32_t first, uint32_t last, WriteHook hook);

  private:
    static constexpr uint32_t kPageBits = 12;
    static constexpr uint32_t kPageWords = 1u << kPageBits;
    using Page = std::vector<uint16_t>;

    template <typename Hook>
    struct Range {
        uint32_t last;
        std::shared_ptr<const Hook> hook;
    };
    template <typename Hook>
    using HookMap = std::map<uint32_t, Range<Hook>>;  // keyed by the first address

    // The hooks that touch [address, address + count), copied so they can run unlocked.
    template <typename Hook>
    static std::vector<std::pair<uint32_t, Range<Hook>>> hooks_in(const HookMap<Hook>& hooks, uint32_t address,
                                                           uint64_t count);
    template <typename Hook>
    static bool add_hook(HookMap<Hook>& hooks, uint32_t first, uint32_t last, Hook hook);

    uint16_t peek_locked(uint32_t address) const;
    void poke_locked(uint32_t address, uint16_t value);

    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, Page> pages_;
    HookMap<BlockReadHook> read_hooks_;
    HookMap<WriteHook> write_hooks_;
};

}  // namespace kvt::devsim
