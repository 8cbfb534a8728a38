// Delivery of a frame to the caller's writer object, block by block, and the
// channel position table that gives each channel block its place in its
// channel's sample stream.
#pragma once

#include <cstdint>

#include "frame_format.h"
#include "netvan20_channels.h"

namespace netvan {

class SyncEvent;

#pragma pack(push, 1)
// What slot 3 receives about a block (packed, 28 bytes).
struct BlockInfo {
    uint16_t flags;
    uint16_t unused;
    uint32_t trailer8;        // the trailer's word at offset 8 (0 without trailer)
    uint32_t time_words[4];   // trailer words at 20, 24, 28, 32 (time data or restart only)
};
// A channel's entry of the position table, as slot 3 receives it (32 bytes).
struct ChannelPosition {
    int32_t channel;          // -1 while the channel has no start
    uint32_t unused;
    uint64_t byte_position;   // sample bytes since the channel's start, this block included
    uint64_t start_counter;   // the 48-bit counter of the start trailer
    uint32_t start_words[2];  // the start trailer's words at 0 and 4
};
// A 60003 record as slot 7 receives it (24 bytes).
struct Record60003 {
    uint32_t index;
    uint32_t first;
    uint32_t third;
    uint32_t gap;
    double second;
};
// An event record of kind 6 as slot 17 receives it (32 bytes).
struct Event6Record {
    uint32_t words[5];
    uint32_t gap;
    double value;
};
#pragma pack(pop)

class ChannelPositionTable {
public:
    ChannelPositionTable() { reset(); }
    void reset();
    // Counts a channel block (channel below 550); returns the entry after it.
    const ChannelPosition& count(uint16_t channel, uint32_t samples, uint16_t flags, const uint8_t* trailer);
    const ChannelPosition& at(uint16_t channel) const { return entries_[channel]; }

private:
    ChannelPosition entries_[kStoredChannelLimit];
};

struct WriterContext {
    ChannelDataWriter* writer = nullptr;
    ChannelPositionTable* positions = nullptr;
    SyncEvent* sync = nullptr;
    uint32_t pv_reference = 0;
};

// Calls the writer for every block of a complete frame's table. The result is
// that of the last slot 3 or slot 5 call (0 when none ran); `request_all` is
// set from a 60007 block when the frame has one.
int32_t deliver_to_writer(const WriterContext& context, const BlockDescriptor* table, bool& has_request_all,
                          uint16_t& request_all);

// Adapts the C writer of function pointers to the writer object.
class FunctionWriter final : public ChannelDataWriter {
public:
    explicit FunctionWriter(const ETHER_CHANNEL_WRITER_FUNCTIONS& f) : f_(f) {}
    virtual ~FunctionWriter() = default;
    void StatusCode(int32_t code, uint32_t index) override { if (f_.statusCode) f_.statusCode(f_.context, code, index); }
    void Error(int32_t code) override { if (f_.error) f_.error(f_.context, code); }
    int32_t ChannelBlock(uint32_t channel, uint32_t count, const uint16_t* samples, const void* info,
                         const void* position) override {
        return f_.channelBlock ? f_.channelBlock(f_.context, channel, count, samples, info, position) : 0;
    }
    void FirstBit(uint32_t bit, int32_t set) override { if (f_.firstBit) f_.firstBit(f_.context, bit, set); }
    int32_t SecondBit(uint32_t bit, int32_t set) override {
        return f_.secondBit ? f_.secondBit(f_.context, bit, set) : 0;
    }
    void Counter(uint64_t value) override { if (f_.counter) f_.counter(f_.context, value); }
    void Record60003(const void* record) override { if (f_.record60003) f_.record60003(f_.context, record); }
    void Value(uint32_t index, uint32_t value) override { if (f_.value) f_.value(f_.context, index, value); }
    void ShortValue(uint32_t index, uint16_t value) override {
        if (f_.shortValue) f_.shortValue(f_.context, index, value);
    }
    void Triple(uint32_t group, uint32_t third, uint32_t first, uint32_t second) override {
        if (f_.triple) f_.triple(f_.context, group, third, first, second);
    }
    void Block60009(const void* payload) override { if (f_.block60009) f_.block60009(f_.context, payload); }
    void Event1(uint32_t a, uint32_t b) override { if (f_.event1) f_.event1(f_.context, a, b); }
    void Event2(uint32_t a, uint32_t b) override { if (f_.event2) f_.event2(f_.context, a, b); }
    void Event3(uint32_t a, uint32_t b) override { if (f_.event3) f_.event3(f_.context, a, b); }
    void Event4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        if (f_.event4) f_.event4(f_.context, a, b, c, d);
    }
    void Event5(uint32_t w1, const void* bytes, uint32_t w72, uint32_t w76, int32_t w80, uint32_t w84,
                uint32_t w88) override {
        if (f_.event5) f_.event5(f_.context, w1, bytes, w72, w76, w80, w84, w88);
    }
    void Event6(const void* record) override { if (f_.event6) f_.event6(f_.context, record); }
    void FrameBegins() override { if (f_.frameBegins) f_.frameBegins(f_.context); }
    void FrameEnds() override { if (f_.frameEnds) f_.frameEnds(f_.context); }
    void ProcessVariables(uint32_t value, int32_t matches, uint32_t reference, const void* data) override {
        if (f_.processVariables) f_.processVariables(f_.context, value, matches, reference, data);
    }
    void Detach() override { if (f_.detach) f_.detach(f_.context); }

private:
    ETHER_CHANNEL_WRITER_FUNCTIONS f_;
};

}  // namespace netvan
