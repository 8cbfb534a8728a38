/*
 * A sparse store of 16-bit words addressed by 32-bit word addresses, kept in pages keyed by
 * address >> kPageBits, where an absent page reads as zero. Read and write hooks claim
 * non-overlapping address ranges: a read copies the stored words first and then hands them to the
 * read hooks to change, and a write sends each covered word to its write hook instead of the
 * store. mutex_ guards the pages and both hook maps, but every hook is called with it released. A
 * hook may therefore call peek and poke, which reach the store directly without hooks.
 */
#include <algorithm>

#include "kvt/devsim/memory.h"

namespace kvt::devsim {
namespace {

// The hook among `hooks` (sorted by first address, non-overlapping) that covers `address`.
template <typename Entry>
const Entry* covering(const std::vector<Entry>& hooks, uint32_t address) {
    // A linear scan that returns the first range with first <= address <= last, or nullptr when no
    // hook covers the address.
    for (const auto& entry : hooks) {
        if (address >= entry.first && address <= entry.second.last) return &entry;
    }
    return nullptr;
}

}  // namespace

DeviceMemory::DeviceMemory() = default;
DeviceMemory::~DeviceMemory() = default;

// The caller must hold mutex_; the low address bits select the word inside the page.
uint16_t DeviceMemory::peek_locked(uint32_t address) const {
    const auto page = pages_.find(address >> kPageBits);
    return page == pages_.end() ? 0 : page->second[address & (kPageWords - 1)];
}

void DeviceMemory::poke_locked(uint32_t address, uint16_t value) {
    auto page = pages_.find(address >> kPageBits);
    if (page == pages_.end()) {
        if (value == 0) return;  // stays sparse
        page = pages_.emplace(address >> kPageBits, Page(kPageWords, 0)).first;
    }
    page->second[address & (kPageWords - 1)] = value;
}

// Returns each hook whose closed range [first, last] meets the block [address, address + count)
// taken modulo 2^32. For example, address 0xFFFFFFFE with count 4 gives end 2^32 + 2, so it tests
// [0xFFFFFFFE, 2^32) and then [0, 2), and a hook on word 1 matches.
template <typename Hook>
std::vector<std::pair<uint32_t, DeviceMemory::Range<Hook>>> DeviceMemory::hooks_in(const HookMap<Hook>& hooks,
                                                                                   uint32_t address,
                                                                                   uint64_t count) {
    std::vector<std::pair<uint32_t, Range<Hook>>> found;
    if (hooks.empty() || count == 0) return found;
    const uint64_t end = uint64_t{address} + count;  // may pass 2^32: the block wraps
    const auto touches = [&](uint32_t first, uint32_t last) {
        const auto overlaps = [&](uint64_t lo, uint64_t hi) { return first < hi && last >= lo; };
        return overlaps(address, std::min<uint64_t>(end, 1ull << 32)) ||
               (end > (1ull << 32) && overlaps(0, end - (1ull << 32)));
    };
    for (const auto& [first, range] : hooks) {
        if (touches(first, range.last)) found.emplace_back(first, range);
    }
    return found;
}

// Leaves the map unchanged and returns false for an empty hook, for last < first, or for any
// overlap. lower_bound finds the first hook starting at or after first, which overlaps when it
// starts by last. The hook before it overlaps when its last reaches first. This keeps the ranges
// disjoint, which covering and run_hooks depend on.
template <typename Hook>
bool DeviceMemory::add_hook(HookMap<Hook>& hooks, uint32_t first, uint32_t last, Hook hook) {
    if (last < first || !hook) return false;
    auto next = hooks.lower_bound(first);
    if (next != hooks.end() && next->first <= last) return false;
    if (next != hooks.begin() && std::prev(next)->second.last >= first) return false;
    hooks.emplace(first, Range<Hook>{last, std::make_shared<const Hook>(std::move(hook))});
    return true;
}

// A single word still goes through read_block, so read hooks apply to it as well.
uint16_t DeviceMemory::read(uint32_t address) const {
    uint16_t word = 0;
    read_block(address, std::span<uint16_t>(&word, 1));
    return word;
}

void DeviceMemory::write(uint32_t address, uint16_t value) {
    write_block(address, std::span(&value, 1));
}

// The words are copied and the hooks collected under the lock; the hooks then run after it is
// released.
void DeviceMemory::read_block(uint32_t address, std::span<uint16_t> words) const {
    std::vector<std::pair<uint32_t, Range<BlockReadHook>>> hooks;
    {
        std::lock_guard lock(mutex_);
        // Page by page: one lookup per page, not per word.
        for (size_t i = 0; i < words.size();) {
            const uint32_t at = address + static_cast<uint32_t>(i);
            // A run stops at the end of the request or at the end of the current page, whichever
            // comes first. The uint32_t address in at wraps past 2^32 by itself.
            const size_t run = std::min<size_t>(words.size() - i, kPageWords - (at & (kPageWords - 1)));
            const auto page = pages_.find(at >> kPageBits);
            if (page == pages_.end()) {
                std::fill_n(words.begin() + static_cast<std::ptrdiff_t>(i), run, uint16_t{0});
            } else {
                std::copy_n(page->second.begin() + (at & (kPageWords - 1)), run,
                            words.begin() + static_cast<std::ptrdiff_t>(i));
            }
            i += run;
        }
        hooks = hooks_in(read_hooks_, address, words.size());
    }
    if (hooks.empty()) return;
    // The block as one or two linear runs (it may wrap at 2^32), each handed
    // to the hooks it meets in address order.
    const uint64_t end = uint64_t{address} + words.size();
    // Counts the words that come before 2^32: address 0xFFFFFFFE with 4 words gives first_run 2,
    // so the second run is [0, 2) at offset 2.
    const uint64_t first_run = std::min<uint64_t>(end, 1ull << 32) - address;
    const auto run_hooks = [&](uint64_t low, uint64_t high, size_t offset) {
        for (const auto& [first, range] : hooks) {
            const uint64_t from = std::max<uint64_t>(low, first);
            // The hook's last word is inclusive, so one is added to make the bound exclusive; each
            // hook gets only its own part, starting at the address of that part.
            const uint64_t to = std::min<uint64_t>(high, uint64_t{range.last} + 1);
            if (from >= to) continue;
            (*range.hook)(static_cast<uint32_t>(from),
                          words.subspan(offset + static_cast<size_t>(from - low), static_cast<size_t>(to - from)));
        }
    };
    run_hooks(address, address + first_run, 0);
    if (first_run < words.size()) run_hooks(0, words.size() - first_run, static_cast<size_t>(first_run));
}

// Without hooks, every word is stored under one lock. Otherwise a covered word goes only to its
// hook, and the hook decides whether to store it.
void DeviceMemory::write_block(uint32_t address, std::span<const uint16_t> words) {
    std::vector<std::pair<uint32_t, Range<WriteHook>>> hooks;
    {
        std::lock_guard lock(mutex_);
        hooks = hooks_in(write_hooks_, address, words.size());
        if (hooks.empty()) {
            for (size_t i = 0; i < words.size(); ++i)
                poke_locked(address + static_cast<uint32_t>(i), words[i]);
            return;
        }
    }
    // Word by word in order, so that a hook sees the writes before it.
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t at = address + static_cast<uint32_t>(i);
        if (const auto* hook = covering(hooks, at)) {
            (*hook->second.hook)(at, words[i]);
        } else {
            // poke locks for each word, because the lock was released so that hooks could run.
            poke(at, words[i]);
        }
    }
}

// peek and poke bypass the hooks, so a hook can use them without calling itself again.
uint16_t DeviceMemory::peek(uint32_t address) const {
    std::lock_guard lock(mutex_);
    return peek_locked(address);
}

void DeviceMemory::poke(uint32_t address, uint16_t value) {
    std::lock_guard lock(mutex_);
    poke_locked(address, value);
}

void DeviceMemory::poke_block(uint32_t address, std::span<const uint16_t> words) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < words.size(); ++i) poke_locked(address + static_cast<uint32_t>(i), words[i]);
}

// Wraps a per-word hook as a block hook that replaces each word with hook(address, stored word).
// An empty hook must be rejected here, because the wrapping lambda is never empty.
bool DeviceMemory::on_read(uint32_t first, uint32_t last, ReadHook hook) {
    if (!hook) return false;
    return on_read_block(first, last, [hook = std::move(hook)](uint32_t at, std::span<uint16_t> words) {
        for (auto& word : words) word = hook(at++, word);
    });
}

bool DeviceMemory::on_read_block(uint32_t first, uint32_t last, BlockReadHook hook) {
    std::lock_guard lock(mutex_);
    return add_hook(read_hooks_, first, last, std::move(hook));
}

// Write hooks live in a map of their own, so a range may carry both a read hook and a write hook.
bool DeviceMemory::on_write(uint32_t first, uint32_t last, WriteHook hook) {
    std::lock_guard lock(mutex_);
    return add_hook(write_hooks_, first, last, std::move(hook));
}

}  // namespace kvt::devsim
