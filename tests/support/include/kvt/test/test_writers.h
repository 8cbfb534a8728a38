// Channel data writers for tests and benchmarks. Header only: the fuzz
// targets and the benchmarks build them with their own flags, without the
// test support library.
#pragma once

#include <atomic>
#include <cstdint>

#include "netvan20_channels.h"

namespace kvt::test {

// A writer that ignores every call; tests derive from it and override the
// slots they watch.
class QuietWriter : public ChannelDataWriter {
public:
    virtual ~QuietWriter() = default;
    void StatusCode(int32_t, uint32_t) override {}
    void Error(int32_t) override {}
    int32_t ChannelBlock(uint32_t, uint32_t, const uint16_t*, const void*, const void*) override { return 0; }
    void FirstBit(uint32_t, int32_t) override {}
    int32_t SecondBit(uint32_t, int32_t) override { return 0; }
    void Counter(uint64_t) override {}
    void Record60003(const void*) override {}
    void Value(uint32_t, uint32_t) override {}
    void ShortValue(uint32_t, uint16_t) override {}
    void Triple(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void Block60009(const void*) override {}
    void Event1(uint32_t, uint32_t) override {}
    void Event2(uint32_t, uint32_t) override {}
    void Event3(uint32_t, uint32_t) override {}
    void Event4(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void Event5(uint32_t, const void*, uint32_t, uint32_t, int32_t, uint32_t, uint32_t) override {}
    void Event6(const void*) override {}
    void FrameBegins() override {}
    void FrameEnds() override {}
    void ProcessVariables(uint32_t, int32_t, uint32_t, const void*) override {}
    void Detach() override {}
};

// A writer that reads every sample it is handed and sums them: the cheapest
// consumer that still touches all the data. It counts samples and detaches;
// the counters are atomic, since the writer runs on the engine's receive
// thread while the test or benchmark reads them.
class SummingWriter : public QuietWriter {
public:
    int32_t ChannelBlock(uint32_t, uint32_t count, const uint16_t* values, const void*, const void*) override {
        uint64_t block = 0;
        for (uint32_t i = 0; i < count; ++i) block += values[i];
        sum.fetch_add(block, std::memory_order_relaxed);
        samples.fetch_add(count, std::memory_order_relaxed);
        return 0;
    }
    void Detach() override { detaches.fetch_add(1, std::memory_order_relaxed); }

    std::atomic<uint64_t> samples{0};
    std::atomic<uint64_t> sum{0};
    std::atomic<uint32_t> detaches{0};
};

}  // namespace kvt::test
