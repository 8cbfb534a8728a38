/*
 * Walks a complete frame's descriptor table in order, calling the writer once per block until the
 * end block. Channel blocks pass through the position table first, which tracks each channel's
 * byte position since its last start. Pseudo-channel payloads are read as little-endian words and
 * turned into the writer's scalar or record calls. The loop's only exit is the end tag, so the
 * table must end with one.
 */
#include "writer_delivery.h"

#include <cstring>

#include "sync_event.h"

namespace netvan {
namespace {

// Joins a 32-bit low word and a 16-bit high word into 48 bits; for example, low 0x10 and high 0x2
// give 0x200000010.
uint64_t counter48(const uint8_t* low32, const uint8_t* high16) {
    return (uint64_t{le16(high16)} << 32) | le32(low32);
}

// A block restarts its channel when it has the restart flag or any bit of the time field set.
bool restarts(uint16_t flags) { return (flags & kFlagRestart) || (flags & kFlagTimeField); }

BlockInfo block_info(const BlockDescriptor& d) {
    BlockInfo info{};
    info.flags = d.flags;
    if (const auto* t = bytes_of(d.trailer)) {
        info.trailer8 = le32(t + 8);
        // The four time words are copied only for a time field or a restart; otherwise they stay
        // 0.
        if ((d.flags & kFlagTimeField) == kFieldTime || (d.flags & kFlagRestart))
            for (int i = 0; i < 4; ++i) info.time_words[i] = le32(t + 20 + 4 * i);
    }
    return info;
}

// The event records of a 65530 payload; a kind other than 1 to 6 ends the
// list, and so does a record that would reach past the block.
void deliver_events(ChannelDataWriter& w, const uint8_t* payload) {
    // The first word is the payload length in bytes, counted from the payload's start, so records
    // begin at offset 4 and must end within that length.
    const uint32_t length = le32(payload);
    uint32_t at = 4;
    auto word = [&](uint32_t offset) { return le32(payload + at + offset); };
    // These are the record sizes by kind, with index 0 unused; a kind 5 record takes 92 bytes, so
    // the next record starts 92 bytes later.
    static constexpr uint32_t kSizes[7] = {0, 12, 12, 12, 20, 92, 28};
    while (at + 4 <= length) {
        const uint32_t kind = word(0);
        if (kind < 1 || kind > 6 || at + kSizes[kind] > length) return;
        switch (kind) {
        case 1: w.Event1(word(4), word(8)); break;
        case 2: w.Event2(word(4), word(8)); break;
        case 3: w.Event3(word(4), word(8)); break;
        case 4: w.Event4(word(4), word(8), word(12), word(16)); break;
        case 5:
            // Passes a pointer to the bytes from offset 8, which lie before word 72; word 80
            // becomes true only when it equals exactly 1.
            w.Event5(word(4), payload + at + 8, word(72), word(76), word(80) == 1, word(84), word(88));
            break;
        case 6: {
            Event6Record record{};
            for (int i = 0; i < 5; ++i) record.words[i] = word(4 + 4 * static_cast<uint32_t>(i));
            float value = 0;
            // The memcpy reads the float at offset 24 without alignment or aliasing issues; the
            // value is then widened into the record's double.
            std::memcpy(&value, payload + at + 24, 4);
            record.value = value;
            w.Event6(&record);
            break;
        }
        default: break;
        }
        at += kSizes[kind];
    }
}

}  // namespace

void ChannelPositionTable::reset() {
    // A channel of -1 marks no start; the counts and start words are all zero.
    for (ChannelPosition& e : entries_) e = ChannelPosition{-1, 0, 0, 0, {0, 0}};
}

const ChannelPosition& ChannelPositionTable::count(uint16_t channel, uint32_t samples, uint16_t flags,
                                                   const uint8_t* trailer) {
    ChannelPosition& e = entries_[channel];
    // A reset or finished block clears the entry, so counting resumes only from the next start.
    if (flags & (kFlagReset | kFlagFinished)) {
        e = ChannelPosition{-1, 0, 0, 0, {0, 0}};
    } else if (restarts(flags)) {
        // A restart without a trailer leaves the entry as it was. With a trailer, the position
        // restarts at this block's bytes, two per sample, so 100 samples give 200.
        if (trailer) {
            e.channel = channel;
            e.start_counter = counter48(trailer + 12, trailer + 16);
            e.start_words[0] = le32(trailer);
            e.start_words[1] = le32(trailer + 4);
            e.byte_position = 2 * uint64_t{samples};
        }
    } else if (!(flags & (kFlagNotCounted | kFlagReplaceStart))) {
        // Widening before the multiply keeps large sample counts from wrapping at 32 bits.
        e.byte_position += 2 * uint64_t{samples};
    }
    return e;
}

int32_t deliver_to_writer(const WriterContext& c, const BlockDescriptor* table, bool& has_request_all,
                          uint16_t& request_all) {
    ChannelDataWriter& w = *c.writer;
    int32_t result = 0;
    w.FrameBegins();
    for (const BlockDescriptor* d = table;; ++d) {
        const auto* p = bytes_of(d->payload);
        if (d->tag < kStoredChannelLimit) {
            // A block whose time field equals the skip value gets no writer call and no position
            // count.
            if ((d->flags & kFlagTimeField) == kFieldSkip) continue;
            // The count runs before the call, so the writer sees a position that includes this
            // block.
            const ChannelPosition& pos = c.positions->count(d->tag, d->count, d->flags, bytes_of(d->trailer));
            const BlockInfo info = block_info(*d);
            result = w.ChannelBlock(d->tag, d->count, static_cast<const uint16_t*>(d->payload), &info, &pos);
            continue;
        }
        switch (d->tag) {
        case kTagStatusBits:
            // Each word becomes 32 calls, bit 0 first; only the second word's calls set the
            // result.
            for (uint32_t bit = 0; bit < 32; ++bit) w.FirstBit(bit, (le32(p) >> bit) & 1);
            for (uint32_t bit = 0; bit < 32; ++bit) result = w.SecondBit(bit, (le32(p + 4) >> bit) & 1);
            break;
        case kTagStatusCodes:
            // Words 9, 10 and 8 go to Error in that order, then words 0 to 7 go to StatusCode with
            // their index; zero words are skipped.
            for (uint32_t i : {9u, 10u, 8u})
                if (const uint16_t v = le16(p + 2 * i)) w.Error(v);
            for (uint32_t i = 0; i < 8; ++i)
                if (const uint16_t v = le16(p + 2 * i)) w.StatusCode(v, i);
            break;
        case kTagCounter: w.Counter(counter48(p, p + 4)); break;
        case kTagRecords:
            // The first 16-bit word counts the records, which start at offset 2. In each record
            // the 16-bit word is at 0, the double at 2 and the 32-bit word at 10.
            for (uint32_t i = 0, n = le16(p); i < n; ++i) {
                const uint8_t* r = p + 2 + i * kRecordSize;
                Record60003 record{i, le16(r), le32(r + 10), 0, 0.0};
                std::memcpy(&record.second, r + 2, 8);
                w.Record60003(&record);
            }
            break;
        case kTagValues:
            for (uint32_t i = 0; i < 32; ++i) w.Value(i, le32(p + 4 * i));
            break;
        case kTagShortValues:
            for (uint32_t i = 0, n = le16(p); i < n; ++i) w.ShortValue(i, le16(p + 2 + 2 * i));
            break;
        case kTagTriples:
            // There are two 12-byte groups; the writer takes the word at 8 first, then the words
            // at 0 and 4.
            for (uint32_t g = 0; g < 2; ++g) {
                const uint8_t* t = p + 12 * g;
                w.Triple(g, le32(t + 8), le32(t), le32(t + 4));
            }
            break;
        case kTagGroups: w.Block60009(p); break;
        case kTagRequestAll:
            has_request_all = true;
            request_all = le16(p);
            break;
        case kTagProcessVars:
            // The second argument is whether the payload's reference word at offset 4 equals the
            // context's pv_reference.
            w.ProcessVariables(le32(p + 8), le32(p + 4) == c.pv_reference, le32(p + 4), p + 12);
            break;
        case kTagEvents: deliver_events(w, p); break;
        case kTagSync:
            // Signal sets the event only when a synchronise call has armed it.
            if (c.sync) c.sync->signal();
            break;
        case kTagEnd:
            // The end block closes the frame and returns, so nothing after it in the table is
            // read.
            w.FrameEnds();
            return result;
        default: break;
        }
    }
}

}  // namespace netvan
