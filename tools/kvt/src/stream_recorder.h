// The writer that kvt stream attaches to a session's channel data: counts the
// samples of each channel and, with a CSV file, writes one line per sample
// ("channel,sample,value": the channel, the sample's running number in that
// channel from 0, its raw 16-bit value). Its operations run on the library's
// receive thread; the counts are read by the tool's thread.
#ifndef KVT_STREAM_RECORDER_H
#define KVT_STREAM_RECORDER_H

#include <netvan20.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace kvt::tool {

class StreamRecorder {
  public:
    struct ChannelCount {
        uint64_t samples = 0;
        uint16_t last = 0;
    };

    // `csv` may be null (no file). The recorder does not own it.
    explicit StreamRecorder(std::FILE* csv);

    // The functions to hand to Ether_ACTAttachWriterFunctions.
    ETHER_CHANNEL_WRITER_FUNCTIONS functions();

    // Waits up to `milliseconds` for a receive error; returns it (0: none yet).
    int32_t waitForError(unsigned milliseconds);
    std::map<uint16_t, ChannelCount> counts();
    uint64_t frames();
    bool csvFailed();

  private:
    void takeBlock(uint32_t channel, uint32_t count, const uint16_t* samples);
    void takeError(int32_t code);
    void takeFrameEnd();

    std::FILE* csv_;
    std::mutex mutex_;
    std::condition_variable errorArrived_;
    std::map<uint16_t, ChannelCount> counts_;
    uint64_t frames_ = 0;
    int32_t error_ = 0;
    bool csvFailed_ = false;
};

}  // namespace kvt::tool

#endif
