// Channel data on a NetBIOS session (request 56, the poll request's code):
// parameter 1 is the number of frames wanted in a row (0 counts as 1),
// parameter 3 the number of channels, the data the channel numbers (u16
// each). The device answers each frame in messages of at most 1468 bytes:
// a block of every listed channel it has (stream_channels, stream_samples,
// stream_flags, stream_trailers of its fleet entry; the samples of each
// channel count on from 0 across requests), the pseudo channels 60000 to
// 60007 asked for, then the end tag. Without channels a frame is the end
// tag alone.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "../channel_data/frame_writer.h"
#include "kvt/devsim/channel_data.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/netbios_mode.h"
#include "netbios_requests.h"
#include "request_data.h"

namespace kvt::devsim::netbios {
namespace {

constexpr uint16_t kMaxChannels = 571;

// What each device has sent so far: its channels' counters live on.
class SessionStreams {
  public:
    struct Stream {
        std::mutex mutex;
        channel_data::FrameWriter writer;
        uint64_t frames = 0;
    };
    Stream& of(const Device& device) {
        std::lock_guard lock(mutex_);
        auto& stream = streams_[&device];
        if (!stream) stream = std::make_unique<Stream>();
        return *stream;
    }

  private:
    std::mutex mutex_;
    std::map<const Device*, std::unique_ptr<Stream>> streams_;
};

bool has_channel(const StreamConfig& config, uint16_t channel) {
    return channel_data::is_data_channel(channel) && (config.channels == 0 || channel < config.channels);
}

void write_frame(SessionStreams::Stream& stream, const StreamConfig& config, const std::vector<uint16_t>& channels) {
    channel_data::FrameWriter& writer = stream.writer;
    const uint64_t frame = ++stream.frames;
    const auto flags = static_cast<uint16_t>(config.block_flags | (config.trailers ? channel_data::kTrailerFlag : 0));
    writer.begin();
    for (const uint16_t channel : channels) {
        if (has_channel(config, channel)) {
            writer.channel(channel, config.samples_per_block, flags);
        } else if (channel >= 60000 && channel <= 60007) {
            writer.pseudo(channel, frame);
        }
    }
    writer.end();
}

}  // namespace

void add_stream_requests(Dispatcher& dispatcher) {
    auto streams = std::make_shared<SessionStreams>();
    dispatcher.on_netbios(kPollCommand, [streams](Device& device, const NetbiosRequest& request, NetbiosReply& out) {
        if (request.param3 > kMaxChannels) return Next::close;
        const auto channels = data_words(request, request.param3);
        if (!channels) return Next::close;
        SessionStreams::Stream& stream = streams->of(device);
        std::lock_guard lock(stream.mutex);
        for (uint16_t frame = 0; frame < std::max<uint16_t>(request.param1, 1); ++frame) {
            write_frame(stream, device.config().stream, *channels);
            const std::vector<uint8_t>& bytes = stream.writer.bytes();
            for (size_t at = 0; at < bytes.size(); at += kChannelChunkBytes) {
                const size_t length = std::min(kChannelChunkBytes, bytes.size() - at);
                if (!out.send(std::span(bytes).subspan(at, length))) return Next::close;
            }
        }
        return Next::serve;
    });
}

}  // namespace kvt::devsim::netbios
