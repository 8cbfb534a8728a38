// A writer that writes down every call it gets, as text, in order.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "channel_data/writer_delivery.h"

namespace netvan::test {

// Each override turns its call into one text line through note, so a test compares the full call
// sequence as a vector of strings. ChannelBlock also copies the info and position records it
// receives and returns channel_result.
class RecordingWriter : public ChannelDataWriter {
public:
    virtual ~RecordingWriter() = default;
    void StatusCode(int32_t code, uint32_t index) override { note("status " + n(code) + " " + n(index)); }
    void Error(int32_t code) override { note("error " + n(code)); }
    int32_t ChannelBlock(uint32_t channel, uint32_t count, const uint16_t*, const void* info,
                         const void* position) override {
        const auto* p = static_cast<const ChannelPosition*>(position);
        // Kept by value, so tests can read the last block's info and position after delivery has
        // returned.
        last_info = *static_cast<const BlockInfo*>(info);
        last_position = *p;
        note("block " + n(channel) + " " + n(count));
        return channel_result;
    }
    void FirstBit(uint32_t bit, int32_t set) override { note("bit1 " + n(bit) + " " + n(set)); }
    int32_t SecondBit(uint32_t bit, int32_t set) override {
        note("bit2 " + n(bit) + " " + n(set));
        return 0;
    }
    void Counter(uint64_t value) override { note("counter " + std::to_string(value)); }
    void Record60003(const void* r) override {
        const auto* record = static_cast<const netvan::Record60003*>(r);
        // second goes through std::to_string as a floating value with six decimals, so 2.5 reads
        // "2.500000".
        note("record " + n(record->index) + " " + n(record->first) + " " + n(record->third) + " " +
             std::to_string(record->second));
    }
    void Value(uint32_t index, uint32_t value) override { note("value " + n(index) + " " + n(value)); }
    void ShortValue(uint32_t index, uint16_t value) override { note("short " + n(index) + " " + n(value)); }
    void Triple(uint32_t group, uint32_t third, uint32_t first, uint32_t second) override {
        note("triple " + n(group) + " " + n(third) + " " + n(first) + " " + n(second));
    }
    void Block60009(const void*) override { note("groups"); }
    void Event1(uint32_t a, uint32_t b) override { note("event1 " + n(a) + " " + n(b)); }
    void Event2(uint32_t a, uint32_t b) override { note("event2 " + n(a) + " " + n(b)); }
    void Event3(uint32_t a, uint32_t b) override { note("event3 " + n(a) + " " + n(b)); }
    void Event4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        note("event4 " + n(a) + " " + n(b) + " " + n(c) + " " + n(d));
    }
    void Event5(uint32_t a, const void*, uint32_t, uint32_t, int32_t, uint32_t, uint32_t) override {
        note("event5 " + n(a));
    }
    void Event6(const void*) override { note("event6"); }
    void FrameBegins() override { note("begins"); }
    void FrameEnds() override { note("ends"); }
    void ProcessVariables(uint32_t value, int32_t matches, uint32_t reference, const void*) override {
        note("pv " + n(value) + " " + n(matches) + " " + n(reference));
    }
    void Detach() override { note("detach"); }

    // Returns the calls since the last take and leaves the list empty, under the same mutex note
    // uses.
    std::vector<std::string> take() {
        std::lock_guard guard(mutex);
        return std::exchange(calls, {});
    }

    // What every ChannelBlock returns. The delivery test shows it becomes the frame's result.
    int32_t channel_result = 0;
    BlockInfo last_info{};
    ChannelPosition last_position{};

private:
    template <typename T>
    static std::string n(T v) { return std::to_string(v); }
    // Every recorded call goes through here, so appends and take never touch the list at the same
    // time.
    void note(std::string call) {
        std::lock_guard guard(mutex);
        calls.push_back(std::move(call));
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

}  // namespace netvan::test
