/*
 * Joins the channel blocks of several frames into one descriptor table backed by a growable buffer
 * per channel, and keeps the latest value of each pseudo channel for snapshots. merge_frame
 * appends each stored channel's samples to its slot; reset_after_hand_out empties the table once
 * the consumer is done with it and shrinks oversized buffers; remove_channels takes channels out.
 * take_in_pseudo_values copies a frame's pseudo blocks into latest_, the event list and the
 * process variables, then compacts the frame to channel blocks. snapshot copies the selected
 * values into buffers of its own, and channel_bytes_, the sum of slot capacities, is checked
 * against limit_ before a merge.
 */
#include "merge_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace netvan {
namespace {

// Bytes copied per pseudo slot in PseudoSelector order; counted blocks take their largest size,
// e.g. 674 = 2 + 48 records of 14 and 144 = 24 + 6 groups of 20.
constexpr uint32_t kSlotSizes[PseudoSelector::kPseudoCount] = {8, 22, 6, 674, 128, 34, 24, 2, 144};
constexpr uint16_t kSlotTags[PseudoSelector::kPseudoCount] = {kTagStatusBits, kTagStatusCodes, kTagCounter,
                                                              kTagRecords,    kTagValues,      kTagShortValues,
                                                              kTagTriples,    kTagRequestAll,  kTagGroups};
constexpr size_t kStatusWords = 11;

bool is_stored_channel(uint16_t tag) { return tag < kStoredChannelLimit; }

BlockDescriptor end_descriptor() {
    BlockDescriptor d{};
    d.tag = kTagEnd;
    return d;
}

// A copy of a length-prefixed block (the length counts itself).
uint8_t* copy_block(const uint8_t* payload) {
    const uint32_t length = le32(payload);
    auto* copy = static_cast<uint8_t*>(std::malloc(length));
    if (copy) std::memcpy(copy, payload, length);
    return copy;
}

}  // namespace

// 60000 to 60007 map to 0 to 7 and 60009 to 8; 60008 and every other tag give -1.
int PseudoSelector::index_of(uint16_t tag) {
    if (tag >= kTagStatusBits && tag <= kTagRequestAll) return tag - kTagStatusBits;
    if (tag == kTagGroups) return 8;
    return -1;
}

MergeStore::MergeStore() = default;

MergeStore::~MergeStore() {
    free_channel_buffers();
    std::free(events_);
    std::free(process_vars_);
    std::free(event_copy_);
    std::free(process_vars_copy_);
}

// Bytes a pseudo block actually uses: 60003 with a count of 3 gives 2 + 3 × 14 = 44.
uint32_t MergeStore::pseudo_size(uint16_t tag, const uint8_t* payload) {
    switch (tag) {
    case kTagRecords: return 2 + le16(payload) * kRecordSize;
    case kTagShortValues: return 2 + le16(payload) * 2;
    case kTagGroups: return kGroupsHeader + le32(payload + kGroupsCountAt) * kGroupSize;
    default: return fixed_payload_size(tag);
    }
}

// Grows only when the capacity is not strictly above the need, so even a block of no samples gets
// a buffer. The new capacity is the larger of the need rounded up past the next multiple of kStep
// and the old capacity plus half of it rounded down to kStep: from 4·kStep a need of 5·kStep gives
// 6·kStep. A failed realloc leaves the slot as it was and returns -1.
int32_t MergeStore::ensure(Slot& slot, size_t bytes) {
    if (slot.capacity > bytes) return 0;
    // At least half the capacity more: a channel that grows frame after frame
    // is then copied a bounded number of times. Growing by the bare need copied
    // the whole buffer for every frame wherever the allocator cannot grow a
    // block in place, and the merges that the consumer's retrieval does under
    // the engine's lock then kept the receive thread waiting past its bound.
    const size_t capacity = std::max((bytes / kStep + 1) * kStep, slot.capacity + slot.capacity / 2 / kStep * kStep);
    auto* grown = static_cast<uint8_t*>(std::realloc(slot.buffer, capacity));
    if (!grown) return -1;
    channel_bytes_ += capacity - slot.capacity;
    slot.buffer = grown;
    slot.capacity = capacity;
    slot.typical = static_cast<int64_t>(capacity);
    return 0;
}

void MergeStore::free_slot(Slot& slot) {
    channel_bytes_ -= slot.capacity;
    std::free(slot.buffer);
    slot.buffer = nullptr;
    slot.capacity = 0;
}

// The -5 checks all run before anything is appended; an empty store takes any frame, so a first
// frame is never refused for the limit or the flags.
int32_t MergeStore::merge_frame(const BlockDescriptor* frame) {
    if (count_ != 0) {
        if (channel_bytes_ >= limit_) return -5;
        for (const BlockDescriptor* d = frame; d->tag != kTagEnd; ++d) {
            if (!is_stored_channel(d->tag)) continue;
            const Slot& slot = slots_[d->tag];
            // A channel already held joins only when neither its held nor its new block carries a
            // flag of kFlagsNeverJoined.
            if (slot.present && ((table_[slot.index].flags | d->flags) & kFlagsNeverJoined)) return -5;
        }
    }
    for (const BlockDescriptor* d = frame; d->tag != kTagEnd; ++d) {
        if (!is_stored_channel(d->tag)) continue;
        if (const int32_t r = append(*d); r != 0) return r;
    }
    // After each merge the table is channel descriptors followed by one end descriptor; append
    // places a new channel where that end stood.
    if (!ends_with_end()) table_[count_++] = end_descriptor();
    return 0;
}

// slots_ is indexed by tag, so only tags below 550 may come here; slot.index points at the slot's
// own descriptor in table_.
int32_t MergeStore::append(const BlockDescriptor& block) {
    Slot& slot = slots_[block.tag];
    const size_t bytes = 2 * size_t{block.count};
    if (!slot.present) {
        if (const int32_t r = ensure(slot, bytes); r != 0) return r;
        slot.present = true;
        slot.index = ends_with_end() ? static_cast<uint16_t>(count_ - 1) : count_++;
        BlockDescriptor& d = table_[slot.index];
        d = BlockDescriptor{};
        d.tag = block.tag;
        d.count = block.count;
        d.payload = slot.buffer;
        d.flags = block.flags;
        // The trailer is copied into the slot because the frame's buffer goes back to the pool
        // after its merge.
        if ((block.flags & kFlagTrailer) && block.trailer) {
            std::memcpy(slot.trailer, block.trailer, kTrailerSize);
            d.trailer = slot.trailer;
        }
        if (bytes) std::memcpy(slot.buffer, block.payload, bytes);
        return 0;
    }
    BlockDescriptor& d = table_[slot.index];
    if (block.flags & kFlagReplaceStart) {
        // The buffer's capacity bounds the replaced part.
        const size_t replaced = std::min(bytes, slot.capacity);
        if (replaced) std::memcpy(slot.buffer, block.payload, replaced);
    } else {
        // A held block marked 0x0001 loses its samples to the next block; a new block marked
        // 0x0001 is dropped when data is held, flags untouched.
        if (d.flags & kFlagNotCounted)
            d.count = 0;
        else if (block.flags & kFlagNotCounted)
            return 0;
        const size_t held = 2 * size_t{d.count};
        if (const int32_t r = ensure(slot, held + bytes); r != 0) return r;
        // realloc may have moved the buffer.
        d.payload = slot.buffer;
        if (bytes) std::memcpy(slot.buffer + held, block.payload, bytes);
        d.count += block.count;
    }
    // Bits 0 and 3 come from the newest block, bits 1 and 2 stay once set in either, and higher
    // bits stay those of the first block: held 0x0003 with new 0x0008 gives 0x000A.
    d.flags = static_cast<uint16_t>((d.flags & ~0x000F) | (block.flags & 0x0009) | ((d.flags | block.flags) & 0x0006));
    return 0;
}

// Each present slot's typical is averaged 1:3 with this hand-out's bytes, e.g. typical 4·kStep and
// 0 bytes give 3·kStep. A buffer larger than what is kept by more than the floor is replaced by a
// fresh one of keep bytes, with no copy since its samples are no longer needed; a failed malloc
// leaves the larger one in place.
void MergeStore::reset_after_hand_out() {
    for (uint16_t i = 0; i < count_; ++i) {
        const BlockDescriptor& d = table_[i];
        if (!is_stored_channel(d.tag)) continue;
        Slot& slot = slots_[d.tag];
        if (!slot.present || slot.index != i) continue;
        const int64_t bytes = 2 * int64_t{d.count};
        slot.typical = (bytes + 3 * slot.typical) >> 2;
        const int64_t floor = std::max<int64_t>(slot.typical, kStep);
        const int64_t keep = std::max(bytes, floor);
        if (static_cast<int64_t>(slot.capacity) - keep > floor) {
            if (auto* fresh = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(keep)))) {
                free_slot(slot);
                slot.buffer = fresh;
                slot.capacity = static_cast<size_t>(keep);
                channel_bytes_ += slot.capacity;
            }
        }
        slot.present = false;
    }
    std::memset(table_, 0, sizeof(table_));
    count_ = 0;
    handed_out_ = false;
}

void MergeStore::remove_channels(const uint8_t* entries, uint16_t count) {
    for (uint16_t e = 0; e < count; ++e) {
        const uint16_t channel = le16(entries + e * size_t{34});
        if (!is_stored_channel(channel)) continue;
        Slot& slot = slots_[channel];
        // The handed-out table must not change: only buffers of channels absent from it are freed,
        // and present ones stay until the reset.
        if (handed_out_) {
            if (!slot.present) free_slot(slot);
            continue;
        }
        // Swap removal: the last channel descriptor takes the removed place and its slot's index
        // follows; the end descriptor moves down one.
        if (slot.present) {
            const bool end = ends_with_end();
            const uint16_t last = static_cast<uint16_t>(count_ - (end ? 2 : 1));
            if (last != slot.index) {
                table_[slot.index] = table_[last];
                slots_[table_[slot.index].tag].index = slot.index;
            }
            table_[last] = end ? end_descriptor() : BlockDescriptor{};
            if (end) table_[last + 1] = BlockDescriptor{};
            --count_;
            // A table left with its end descriptor alone holds nothing.
            if (count_ == 1 && end) count_ = 0, table_[0] = BlockDescriptor{};
            slot.present = false;
        }
        free_slot(slot);
    }
}

void MergeStore::free_channel_buffers() {
    for (Slot& slot : slots_) {
        free_slot(slot);
        slot.present = false;
    }
    std::memset(table_, 0, sizeof(table_));
    count_ = 0;
    handed_out_ = false;
}

// Other pseudo values and the process variables stay.
void MergeStore::drop_events() {
    latest_[PseudoSelector::index_of(kTagStatusCodes)].present = false;
    latest_[PseudoSelector::index_of(kTagRequestAll)].present = false;
    std::free(events_);
    events_ = nullptr;
}

// Words 0 to 9 still at zero take the new value; word 10 keeps the first one until a snapshot or
// drop_events clears the slot.
void MergeStore::take_in_status_codes(const uint8_t* payload) {
    Pseudo& slot = latest_[PseudoSelector::index_of(kTagStatusCodes)];
    if (!slot.present) {
        std::memcpy(slot.value, payload, 2 * kStatusWords);
        slot.present = true;
        return;
    }
    // The first non-zero code is kept; the third error value keeps its own.
    for (size_t i = 0; i < kStatusWords - 1; ++i) {
        if (le16(slot.value + 2 * i) == 0) put16(slot.value + 2 * i, le16(payload + 2 * i));
    }
}

// The list is length-prefixed and closed by a 4-byte mark; the join drops the held mark and the
// new length, so held 20 and added 16 give 28 bytes, 16 from the held list and 12 from the new.
void MergeStore::take_in_events(const uint8_t* payload) {
    const uint32_t added = le32(payload);
    if (!events_) {
        events_ = copy_block(payload);
        return;
    }
    const uint32_t held = le32(events_);
    // The joined list keeps one end-of-list mark. A collected list larger than
    // the store's limit takes no more (like a failed allocation), so a
    // consumer that never takes a snapshot cannot grow it without bound.
    const uint64_t joined = uint64_t{held} + added - 8;
    if (held < 8 || joined > limit_) return;
    auto* block = static_cast<uint8_t*>(std::malloc(joined));
    if (!block) return;
    std::memcpy(block, events_, held - 4);
    std::memcpy(block + held - 4, payload + 4, added - 4);
    put32(block, static_cast<uint32_t>(joined));
    std::free(events_);
    events_ = block;
}

// A reference of 0 updates only the held value at bytes 8 to 11; a block of the held length
// overwrites it in place; any other replaces it, and a failed copy keeps the old block.
void MergeStore::take_in_process_vars(const uint8_t* payload) {
    if (!process_vars_) {
        process_vars_ = copy_block(payload);
        return;
    }
    if (le32(payload + 4) == 0) {
        std::memcpy(process_vars_ + 8, payload + 8, 4);
    } else if (le32(payload) == le32(process_vars_)) {
        std::memcpy(process_vars_, payload, le32(payload));
    } else if (uint8_t* copy = copy_block(payload)) {
        std::free(process_vars_);
        process_vars_ = copy;
    }
}

// Returns the frame's last 60007 value, or 0. Pseudo tags with no slot are skipped here yet still
// removed by the compaction.
uint16_t MergeStore::take_in_pseudo_values(BlockDescriptor* frame) {
    uint16_t request_all = 0;
    bool pseudo = false;
    uint32_t n = 0;
    for (; frame[n].tag != kTagEnd; ++n) {
        const BlockDescriptor& d = frame[n];
        if (is_stored_channel(d.tag)) continue;
        pseudo = true;
        const auto* payload = bytes_of(d.payload);
        switch (d.tag) {
        case kTagStatusCodes: take_in_status_codes(payload); break;
        case kTagRequestAll: {
            Pseudo& slot = latest_[PseudoSelector::index_of(kTagRequestAll)];
            std::memcpy(slot.value, payload, 2);
            slot.present = true;
            request_all = le16(payload);
            break;
        }
        case kTagSync: sync_.signal(); break;
        case kTagEvents: take_in_events(payload); break;
        case kTagProcessVars: take_in_process_vars(payload); break;
        default:
            if (const int i = PseudoSelector::index_of(d.tag); i >= 0) {
                Pseudo& slot = latest_[static_cast<size_t>(i)];
                const uint32_t size = pseudo_size(d.tag, payload);
                std::memcpy(slot.value, payload, size);
                // Zeroing the rest keeps a shorter counted block from leaving part of an older,
                // longer one in the slot.
                std::memset(slot.value + size, 0, sizeof(slot.value) - size);
                slot.present = true;
            }
            break;
        }
    }
    if (!pseudo) return request_all;
    // Compaction: every place of a pseudo-channel block (and of a channel the
    // store does not handle, 550 to 569) takes the last channel block not yet
    // moved; the frame then holds channel blocks only.
    uint32_t i = 0;
    uint32_t j = n;
    while (i < j) {
        if (is_stored_channel(frame[i].tag)) {
            ++i;
            continue;
        }
        while (j > i + 1 && !is_stored_channel(frame[j - 1].tag)) --j;
        if (j <= i + 1) break;
        frame[i++] = frame[--j];
    }
    // Clears from the new end through the old end descriptor so no stale blocks follow it.
    for (uint32_t k = i; k <= n; ++k) frame[k] = BlockDescriptor{};
    frame[i] = end_descriptor();
    return request_all;
}

// Values go into copies_, so later take-ins leave the returned table alone until the next
// snapshot. A deselected slot forgets its value; status codes and the request-all value are
// reported once, others in every snapshot until replaced.
int32_t MergeStore::snapshot(const PseudoSelector& selector, const BlockDescriptor** out) {
    if (!out) return -9;
    uint32_t n = 0;
    auto add = [&](uint16_t tag, const void* address) {
        BlockDescriptor& d = snapshot_[n++];
        d = BlockDescriptor{};
        d.tag = tag;
        d.payload = address;
    };
    for (size_t i = 0; i < PseudoSelector::kPseudoCount; ++i) {
        Pseudo& latest = latest_[i];
        if (!selector.on[i]) {
            latest.present = false;
            continue;
        }
        if (!latest.present) continue;
        std::memcpy(copies_[i].value, latest.value, kSlotSizes[i]);
        add(kSlotTags[i], copies_[i].value);
        if (kSlotTags[i] == kTagStatusCodes || kSlotTags[i] == kTagRequestAll) latest.present = false;
    }
    // Reuses the copy buffer when the size matches; a failed malloc keeps the old copy and the
    // block is not added.
    auto copy_out = [](const uint8_t* block, uint8_t*& copy, size_t& copy_size) {
        const size_t size = le32(block);
        if (size != copy_size) {
            auto* fresh = static_cast<uint8_t*>(std::malloc(size));
            if (!fresh) return false;
            std::free(copy);
            copy = fresh;
            copy_size = size;
        }
        std::memcpy(copy, block, size);
        return true;
    };
    // The event list is freed even when its copy fails; the next frame starts a new one.
    if (events_) {
        if (copy_out(events_, event_copy_, event_copy_size_)) add(kTagEvents, event_copy_);
        std::free(events_);
        events_ = nullptr;
    }
    // Selected process variables stay held and are reported again in the next snapshot;
    // deselected, they are thrown away.
    if (selector.on[PseudoSelector::kProcessVars]) {
        if (process_vars_ && copy_out(process_vars_, process_vars_copy_, process_vars_copy_size_))
            add(kTagProcessVars, process_vars_copy_);
    } else {
        std::free(process_vars_);
        process_vars_ = nullptr;
    }
    snapshot_[n] = end_descriptor();
    *out = snapshot_;
    return 0;
}

}  // namespace netvan
