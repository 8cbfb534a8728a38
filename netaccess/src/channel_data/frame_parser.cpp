#include "frame_parser.h"

#include <cstring>

namespace netvan {
namespace {

constexpr uint32_t kTag = 2;

bool direct_tag_allowed(uint16_t tag) {
    return tag < kChannelLimit || (tag >= kTagStatusBits && tag <= kTagRequestAll) || tag == kTagRefusal ||
           tag == kTagEnd;
}

// A want beyond the frame cap refuses the frame instead of growing the buffer.
int32_t need(uint64_t bytes, uint32_t total, uint32_t& want) {
    if (total + bytes > kMaxFrameBytes) return kFrameError;
    want = static_cast<uint32_t>(bytes);
    return 0;
}

}  // namespace

void FrameParser::rebase(BlockDescriptor* table, const uint8_t* data) {
    if (base_ == data) return;
    const auto shift = reinterpret_cast<uintptr_t>(data) - reinterpret_cast<uintptr_t>(base_);
    // By value: the addresses sit unaligned in the packed descriptors, where
    // no reference may bind to them.
    auto moved = [shift](const void* address) {
        return address ? reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(address) + shift) : nullptr;
    };
    for (uint32_t i = 0; i <= parsed_ && i < kMaxBlocks; ++i) {
        table[i].payload = moved(table[i].payload);
        table[i].trailer = moved(table[i].trailer);
    }
    base_ = data;
}

int32_t FrameParser::parse(BlockDescriptor* table, const uint8_t* data, uint32_t total, uint32_t& want, bool first) {
    want = 0;
    if (first) {
        std::memset(table, 0, sizeof(BlockDescriptor) * kMaxBlocks);
        parsed_ = 0;
        position_ = 0;
        base_ = data;
        held_error_ = 0;
        if (rules_.finished) rules_.finished->clear();
    } else {
        rebase(table, data);
    }
    for (;;) {
        if (parsed_ > kMaxBlocks - 1) return kFrameError;
        const uint32_t remaining = total - position_;
        if (remaining < kTag) return need(kTag - remaining, total, want);
        BlockDescriptor& d = table[parsed_];
        uint32_t step = 0;
        const int32_t r = parse_block(d, data, total, want, step);
        if (r != 0 || want != 0) return r;
        if (d.tag == kTagEnd) {
            d = BlockDescriptor{};
            d.tag = kTagEnd;
            return held_error_;
        }
        position_ += step;
        ++parsed_;
    }
}

// One block at the parse position: 0 with `step` its size when complete; 0
// with `want` when bytes are missing (the block is parsed again from its tag);
// or an error.
int32_t FrameParser::parse_block(BlockDescriptor& d, const uint8_t* data, uint32_t total, uint32_t& want,
                                 uint32_t& step) {
    const uint8_t* at = data + position_;
    uint32_t remaining = total - position_ - kTag;
    const uint16_t tag = le16(at);
    d.tag = tag;
    at += kTag;
    step = kTag;
    if (!rules_.all_tags && !direct_tag_allowed(tag)) return kFrameError;

    if (const uint32_t size = fixed_payload_size(tag); size != 0) {
        if (remaining < size) return need(size + kTag - remaining, total, want);
        d.payload = at;
        step += size;
        return 0;
    }
    switch (tag) {
    case kTagRecords:
    case kTagShortValues: {
        if (remaining < 2) return need(4 - remaining, total, want);
        d.payload = at;
        const uint32_t n = le16(at);
        const bool records = tag == kTagRecords;
        if (n > (records ? kMaxRecords : kMaxShortValues)) return kFrameError;
        const uint32_t size = 2 + n * (records ? kRecordSize : 2);
        if (remaining < size) return need(size + kTag - remaining, total, want);
        step += size;
        return 0;
    }
    case kTagGroups: {
        if (remaining < kGroupsHeader) return need(kGroupsHeader + kTag - remaining, total, want);
        d.payload = at;
        const uint32_t n = le32(at + kGroupsCountAt);
        if (n > kMaxGroups) return kFrameError;
        const uint32_t size = kGroupsHeader + n * kGroupSize;
        if (remaining < size) return need(size + kTag - remaining, total, want);
        step += size;
        return 0;
    }
    case kTagProcessVars:
    case kTagEvents: {
        const uint32_t fixed = tag == kTagProcessVars ? kProcessVarsFixed : kEventsFixed;
        if (remaining < fixed) return need(fixed + kTag - remaining, total, want);
        const uint32_t length = le32(at);
        // The length counts itself: shorter than the fixed part, or beyond a
        // signed 32-bit value, cannot be a block.
        if (length < fixed || length > 0x7FFFFFFFu) return kFrameError;
        d.payload = at;
        if (remaining < length) return need(uint64_t{length} + kTag - remaining, total, want);
        step += length;
        return 0;
    }
    case kTagSync:
        d.payload = at;
        return 0;
    case kTagRefusal:
        return total == kTag && position_ == 0 ? kRefusedError : kFrameError;
    case kTagEnd:
        return remaining != 0 ? kFrameError : 0;
    default:
        break;
    }
    if (tag >= kChannelLimit) return kFrameError;

    if (remaining < 4) return need(8 - remaining, total, want);
    const uint32_t count = le32(at);
    if (count > kMaxSamples) return kFrameError;
    d.count = count;
    at += 4;
    remaining -= 4;
    const uint32_t sample_bytes = 2 * count;
    if (remaining < sample_bytes) return need(uint64_t{sample_bytes} - remaining + 4, total, want);
    d.payload = at;
    at += sample_bytes;
    remaining -= sample_bytes;
    if (remaining < 2) return need(4 - remaining, total, want);
    const uint16_t flags = le16(at);
    d.flags = flags;
    at += 2;
    remaining -= 2;
    uint32_t size = 4 + sample_bytes + 2;
    if (flags & kFlagTrailer) {
        if (remaining < kTrailerSize) return need(kTrailerSize + kTag - remaining, total, want);
        d.trailer = at;
        size += kTrailerSize;
    }
    // A block the device marks as failed rejects the whole frame, which is
    // still read to its end so that the next frame starts in step.
    if (flags & kFlagDeviceError) held_error_ = kBlockError;
    if (rules_.polled && rules_.finished && (flags & kFlagFinished)) rules_.finished->push_back(tag);
    step += size;
    return 0;
}

}  // namespace netvan
