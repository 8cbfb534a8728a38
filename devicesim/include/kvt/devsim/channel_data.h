// The simulated devices' channel data: the data connection that a client
// opens after the activation (54) or the attach identifier (72), and the
// frames the device streams on it, pushed at a set rate or polled by the
// command 56 on the session.
//
// Every sample carries a running 16-bit counter of its channel, so a client
// can prove that nothing was lost, repeated or reordered. Tests take hold of
// the streams through the control that add_channel_data returns; stop() it
// before the simulator stops.
#pragma once

#include <cstdint>
#include <memory>

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

class Device;
class SessionCommands;

inline constexpr uint16_t kPollCommand = 56;

struct ChannelStreamSettings {
    uint32_t samples_per_block = 256;  // samples of each channel block
    uint32_t frames_per_second = 0;    // pushed mode; 0: as fast as the connection takes them
    uint64_t frame_limit = 0;          // pushed mode: frames to send in all; 0: no limit
    uint16_t block_flags = 0;          // flags of every channel block (0x0001, 0x0002, 0x0010, 0x0400, ...)
    bool trailers = false;             // every channel block with 0x0020 and a 36-byte trailer
    uint32_t events_every = 0;         // an event list in every Nth frame; 0: none
    uint32_t finish_after_blocks = 0;  // polled mode: a channel's Nth block carries 0x0004
    // Faults, each applied once and then cleared.
    uint64_t cut_at_frame = 0;      // send half of frame N (1-based) and close the data connection
    uint64_t corrupt_at_frame = 0;  // frame N is replaced by a lone unknown tag
    bool refuse_next = false;       // send the refusal marker as a frame of its own
    bool stalled = false;           // send nothing while set
    uint16_t channels = 0;          // the device's analog channels 0..N-1 stream; 0: every one registered
};

struct StreamConfig;
// The settings a device of the fleet file starts with.
ChannelStreamSettings settings_of(const StreamConfig& config);

class ChannelStreams {
public:
    virtual ~ChannelStreams() = default;
    virtual void set(const Device& device, const ChannelStreamSettings& settings) = 0;
    virtual ChannelStreamSettings settings(const Device& device) const = 0;
    // Frames sent on the device's data connections so far.
    virtual uint64_t frames_sent(const Device& device) const = 0;
    // Waits until at least `frames` were sent, at most `timeout_ms`; false on time-out.
    virtual bool wait_frames_sent(const Device& device, uint64_t frames, uint32_t timeout_ms) const = 0;
    // Data connections the device accepted so far.
    virtual uint32_t connections(const Device& device) const = 0;
    // Waits until the device's current data connection has ended (the client
    // closed it); false on time-out.
    virtual bool wait_disconnected(const Device& device, uint32_t timeout_ms) const = 0;
    // The session commands that answer 54, 55, 64, 69 and 72 (their mode
    // decides between pushed and polled streaming).
    virtual SessionCommands& session() = 0;
    // Ends every data connection and listener and joins their threads.
    virtual void stop() = 0;
};

// Adds the data connection to the streaming handlers of `dispatcher` (54, 55,
// 56, 64, 69, 72; the session commands' answers are kept) and returns the
// control of the streams.
std::shared_ptr<ChannelStreams> add_channel_data(Dispatcher& dispatcher);

}  // namespace kvt::devsim
