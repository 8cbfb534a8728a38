/*
 * Collects the channel data that the library delivers through three callbacks, each given this
 * recorder as context. Blocks update per-channel counts and CSV lines, errors wake the waiting
 * tool thread, and frame ends are counted. One mutex guards every field, and CSV writes happen
 * under that lock. The reader methods return copies taken under the lock.
 */
#include "stream_recorder.h"

#include <chrono>
#include <cstring>

namespace kvt::tool {

StreamRecorder::StreamRecorder(std::FILE* csv) : csv_(csv) {
    // A failed header write marks the CSV as failed, so no sample lines are written after it.
    if (csv_ != nullptr && std::fputs("channel,sample,value\n", csv_) < 0) csvFailed_ = true;
}

ETHER_CHANNEL_WRITER_FUNCTIONS StreamRecorder::functions() {
    ETHER_CHANNEL_WRITER_FUNCTIONS functions{};
    // The recorder must stay at this address while the functions are attached.
    functions.context = this;
    functions.channelBlock = [](void* context, uint32_t channel, uint32_t count, const uint16_t* samples,
                                const void*, const void*) -> int32_t {
        // Reports 0 to the library, even after a CSV write has failed.
        static_cast<StreamRecorder*>(context)->takeBlock(channel, count, samples);
        return 0;
    };
    functions.error = [](void* context, int32_t code) { static_cast<StreamRecorder*>(context)->takeError(code); };
    functions.frameEnds = [](void* context) { static_cast<StreamRecorder*>(context)->takeFrameEnd(); };
    return functions;
}

void StreamRecorder::takeBlock(uint32_t channel, uint32_t count, const uint16_t* samples) {
    std::lock_guard guard(mutex_);
    // The channel is cut to 16 bits for the map key. A channel's first block creates its entry
    // with zero counts.
    ChannelCount& counted = counts_[static_cast<uint16_t>(channel)];
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t value = 0;
        std::memcpy(&value, samples + i, sizeof value);  // the payload need not be aligned
        if (csv_ != nullptr && !csvFailed_ &&
            std::fprintf(csv_, "%u,%llu,%u\n", channel, static_cast<unsigned long long>(counted.samples), value) < 0)
            csvFailed_ = true;
        ++counted.samples;
        counted.last = value;
    }
}

void StreamRecorder::takeError(int32_t code) {
    std::lock_guard guard(mutex_);
    // Only the first error is kept, but later errors still wake the waiters.
    if (error_ == 0) error_ = code;
    errorArrived_.notify_all();
}

void StreamRecorder::takeFrameEnd() {
    std::lock_guard guard(mutex_);
    ++frames_;
}

int32_t StreamRecorder::waitForError(unsigned milliseconds) {
    std::unique_lock lock(mutex_);
    // The predicate catches an error that arrived before the wait began and ignores spurious
    // wakeups.
    errorArrived_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return error_ != 0; });
    return error_;
}

std::map<uint16_t, StreamRecorder::ChannelCount> StreamRecorder::counts() {
    std::lock_guard guard(mutex_);
    return counts_;
}

uint64_t StreamRecorder::frames() {
    std::lock_guard guard(mutex_);
    return frames_;
}

bool StreamRecorder::csvFailed() {
    std::lock_guard guard(mutex_);
    return csvFailed_;
}

}  // namespace kvt::tool
