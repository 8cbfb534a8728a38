// The merge store of an engine: the samples of queued frames appended channel
// by channel into one descriptor table, so that a consumer that fell behind
// catches up with one retrieval; and the latest value of every pseudo channel,
// the collected event list and process-variable block, which a snapshot hands
// out. Every operation but the synchronisation event runs under the engine's
// lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame_format.h"
#include "sync_event.h"

namespace netvan {

// Which pseudo channels a snapshot holds: 60000 to 60007, 60009, and the
// process-variable block.
struct PseudoSelector {
    static constexpr size_t kPseudoCount = 9;
    static constexpr size_t kProcessVars = 9;
    std::array<bool, 10> on{};

    // Index of a pseudo channel tag, or -1 (60008 and every other tag).
    static int index_of(uint16_t tag);
};

class MergeStore {
public:
    static constexpr uint32_t kTableSize = 570;
    static constexpr uint32_t kSnapshotSize = 20;
    static constexpr uint32_t kStep = 8192;

    MergeStore();
    ~MergeStore();
    MergeStore(const MergeStore&) = delete;
    MergeStore& operator=(const MergeStore&) = delete;

    void set_limit(size_t limit) { limit_ = limit; }

    // Appends the channel blocks of a frame (a table holding channel blocks
    // only). -5 when the frame cannot join (memory limit, or a block that
    // starts, stops, carries a trailer or an error for a channel already
    // held); -1 when memory fails (what was appended stays).
    int32_t merge_frame(const BlockDescriptor* frame);
    // Forgets the table after the caller had it; channel buffers shrink to
    // their channel's typical share.
    void reset_after_hand_out();
    // Removes the listed channels (34-byte channel list entries).
    void remove_channels(const uint8_t* entries, uint16_t count);
    void free_channel_buffers();
    void drop_events();
    // Takes the pseudo-channel blocks out of a frame's table (which then holds
    // channel blocks only); returns the frame's last 60007 value, or 0.
    uint16_t take_in_pseudo_values(BlockDescriptor* frame);
    int32_t snapshot(const PseudoSelector& selector, const BlockDescriptor** out);

    const BlockDescriptor* table() const { return table_; }
    uint16_t table_count() const { return count_; }
    bool empty() const { return count_ == 0; }
    void set_handed_out(bool handed) { handed_out_ = handed; }
    bool handed_out() const { return handed_out_; }
    size_t channel_bytes() const { return channel_bytes_; }
    size_t event_bytes() const { return events_ ? le32(events_) : 0; }

    SyncEvent& sync() { return sync_; }

private:
    struct Slot {
        uint8_t* buffer = nullptr;
        size_t capacity = 0;
        int64_t typical = 0;
        uint8_t trailer[kTrailerSize]{};
        bool present = false;
        uint16_t index = 0;
    };
    struct Pseudo {
        uint8_t value[674]{};
        bool present = false;
    };

    int32_t append(const BlockDescriptor& block);
    int32_t ensure(Slot& slot, size_t bytes);
    void free_slot(Slot& slot);
    bool ends_with_end() const { return count_ > 0 && table_[count_ - 1].tag == kTagEnd; }
    void take_in_status_codes(const uint8_t* payload);
    void take_in_events(const uint8_t* payload);
    void take_in_process_vars(const uint8_t* payload);
    static uint32_t pseudo_size(uint16_t tag, const uint8_t* payload);

    bool handed_out_ = false;
    BlockDescriptor table_[kTableSize]{};
    uint16_t count_ = 0;
    size_t limit_ = 0x200000;
    size_t channel_bytes_ = 0;
    Slot slots_[kStoredChannelLimit];
    std::array<Pseudo, PseudoSelector::kPseudoCount> latest_{};
    uint8_t* events_ = nullptr;
    uint8_t* process_vars_ = nullptr;
    // Snapshot area: copies handed to the caller until the next snapshot.
    std::array<Pseudo, PseudoSelector::kPseudoCount> copies_{};
    uint8_t* event_copy_ = nullptr;
    size_t event_copy_size_ = 0;
    uint8_t* process_vars_copy_ = nullptr;
    size_t process_vars_copy_size_ = 0;
    BlockDescriptor snapshot_[kSnapshotSize]{};
    SyncEvent sync_;
};

}  // namespace netvan
