// The data connections of the simulated devices and the frames they stream.
// One listener per device (opened on the first activation or attach request,
// at the session answers' data port, else the device's port + 1) and one
// streaming thread per data connection; a new connection replaces the old.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "../session_commands/session_commands.h"
#include "../session_commands/session_handlers.h"
#include "../socket_setup.h"
#include "../socket_stream.h"
#include "../stop_signal.h"
#include "frame_writer.h"
#include "kvt/devsim/channel_data.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/fleet.h"
#include "kvt/posix_net.h"

namespace kvt::devsim {
namespace channel_data {
namespace {

using Clock = std::chrono::steady_clock;
// The fixed part of a poll request header; the channel numbers follow it as 16-bit words.
constexpr size_t kPollHeader = 14;
// Bytes in one entry of a channel registration list.
constexpr size_t kEntry = 34;
// The command code that the attach sequence's data connection must start with.
constexpr uint16_t kConnectionTypeRequest = 71;
// The longest a streamer waits before it checks again whether the peer closed the data connection.
constexpr auto kIdleCheck = std::chrono::milliseconds(50);

// Reads a little-endian 16-bit value; the caller must make sure two bytes are there.
uint16_t le16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

// Registered channels the device does not have send nothing.
bool has_channel(const ChannelStreamSettings& s, uint16_t channel) { return s.channels == 0 || channel < s.channels; }

// Keeps per-device stream state in devices_, guarded by mutex_, and notifies changed_ on the
// changes that waiters and streamers watch. Entries are never erased, so a thread can hold a
// PerDevice reference after it unlocks.
class Streams final : public ChannelStreams {
public:
    explicit Streams(std::shared_ptr<SessionCommands> commands) : commands_(std::move(commands)) {
        std::string error;
        stop_.open(error);
    }
    ~Streams() override { stop(); }

    // Settings stored here win over the fleet entry's for good, because state_of copies the fleet
    // settings only when it first makes the entry.
    void set(const Device& device, const ChannelStreamSettings& settings) override {
        std::lock_guard guard(mutex_);
        state_of(device).settings = settings;
        changed_.notify_all();
    }
    // A device that has no entry reports its fleet settings, and no entry is made for it.
    ChannelStreamSettings settings(const Device& device) const override {
        std::lock_guard guard(mutex_);
        auto it = devices_.find(&device);
        return it == devices_.end() ? settings_of(device.config().stream) : it->second.settings;
    }
    uint64_t frames_sent(const Device& device) const override {
        std::lock_guard guard(mutex_);
        auto it = devices_.find(&device);
        return it == devices_.end() ? 0 : it->second.frames;
    }
    // Returns true once the device has sent at least `frames` counted frames, and false when the
    // timeout passes first. Pseudo-channel answers and refusals are not counted.
    bool wait_frames_sent(const Device& device, uint64_t frames, uint32_t timeout_ms) const override {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] {
            auto it = devices_.find(&device);
            return it != devices_.end() && it->second.frames >= frames;
        });
    }
    uint32_t connections(const Device& device) const override {
        std::lock_guard guard(mutex_);
        auto it = devices_.find(&device);
        return it == devices_.end() ? 0 : it->second.connections;
    }
    // Returns true at once for a device never seen. Otherwise it waits until the streamer of the
    // current data connection has cleaned up.
    bool wait_disconnected(const Device& device, uint32_t timeout_ms) const override {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] {
            auto it = devices_.find(&device);
            return it == devices_.end() || !it->second.connected;
        });
    }
    SessionCommands& session() override { return *commands_; }
    void stop() override;

    // The handlers' side.
    void ensure_listening(Device& device);
    void registered_channels(const Device& device);
    void registered_process_variables(const Device& device);
    void poll(const Device& device, std::vector<uint16_t> channels);
    void pseudo_request(const Device& device, uint16_t channel);

private:
    // The queues hold requests from the command connection until the streamer answers them on the
    // data connection. data_fd is the current data connection, and a streamer compares it with its
    // own fd to learn that it was replaced.
    struct PerDevice {
        ChannelStreamSettings settings;
        std::vector<uint16_t> channels;
        std::vector<uint32_t> process_vars;
        std::deque<std::vector<uint16_t>> polls;
        std::deque<uint16_t> pseudo_requests;
        // Blocks sent per channel in polled mode, compared against finish_after_blocks; these
        // counts survive reconnections.
        std::map<uint16_t, uint32_t> blocks_sent;
        // Counted frames, never reset, across all data connections.
        uint64_t frames = 0;
        uint32_t connections = 0;
        bool connected = false;
        // Stays -1 until ensure_listening opens a listener; the acceptor thread then serves it.
        int listener = -1;
        std::thread acceptor;
        int data_fd = -1;
        std::thread streamer;
    };

    void accept_loop(Device& device, int listener);
    void serve(Device& device, int fd);
    void stream(Device& device, PerDevice& state, SocketStream& out, int fd);
    bool peer_closed(int fd) const;
    // The device's state, made with the settings of its fleet entry (under mutex_).
    PerDevice& state_of(const Device& device) {
        auto [it, made] = devices_.try_emplace(&device);
        if (made) it->second.settings = settings_of(device.config().stream);
        return it->second;
    }

    std::shared_ptr<SessionCommands> commands_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::map<const Device*, PerDevice> devices_;
    StopSignal stop_;
    bool stopped_ = false;
};

// Stopping happens once: later calls return at once, and ensure_listening and accept_loop refuse
// new work after it.
void Streams::stop() {
    std::map<const Device*, PerDevice>* devices = nullptr;
    {
        std::lock_guard guard(mutex_);
        if (stopped_) return;
        stopped_ = true;
        devices = &devices_;
        // Shutting down the data sockets ends blocked reads and writes, so the streamers can
        // return.
        for (auto& [device, state] : devices_)
            if (state.data_fd >= 0) kvt_sock_shutdown(state.data_fd, 2);
        changed_.notify_all();
    }
    // The signal and the joins run outside mutex_ because every thread here takes mutex_ on its
    // way out; joining under the lock would deadlock.
    stop_.trigger();
    for (auto& [device, state] : *devices) {
        if (state.acceptor.joinable()) state.acceptor.join();
        if (state.streamer.joinable()) state.streamer.join();
        if (state.listener >= 0) kvt_sock_close(state.listener);
        state.listener = -1;
    }
}

void Streams::ensure_listening(Device& device) {
    std::lock_guard guard(mutex_);
    PerDevice& state = state_of(device);
    if (state.listener >= 0 || stopped_) return;
    // Uses the session answers' data port, or else the device's port + 1, cut to 16 bits: a device
    // on port 5000 with no data port listens on 5001.
    const uint16_t port =
        static_cast<uint16_t>(commands_->answers(device).data_port.value_or(static_cast<uint32_t>(device.port()) + 1));
    std::string error;
    const int listener = open_tcp_listener(device.address_net(), port, error);
    // On failure nothing is stored, so the next activation or attach request tries again.
    if (listener < 0) return;
    state.listener = listener;
    state.acceptor = std::thread([this, &device, listener] { accept_loop(device, listener); });
}

void Streams::accept_loop(Device& device, int listener) {
    // Also waiting on the stop signal's descriptor lets stop() wake a loop that is blocked with no
    // timeout.
    const int fds[2] = {listener, stop_.fd()};
    while (!stop_.triggered()) {
        if (kvt_wait_readable(fds, 2, KVT_INFINITE) < 0 || stop_.triggered()) return;
        const int fd = kvt_sock_accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        // Sets blocking mode for the stream's writes and turns off Nagle delay so each frame
        // leaves at once.
        kvt_sock_set_nonblocking(fd, 0);
        kvt_sock_set_nodelay(fd, 1);
        std::thread previous;
        {
            std::lock_guard guard(mutex_);
            PerDevice& state = state_of(device);
            // The old streamer is told to end and is joined without mutex_ held, because serve
            // takes mutex_ when it finishes. The new connection is recorded only afterwards, so
            // the old connection's cleanup still sees its own fd as current and clears the queues.
            if (state.data_fd >= 0) kvt_sock_shutdown(state.data_fd, 2);
            previous = std::move(state.streamer);
        }
        if (previous.joinable()) previous.join();
        std::lock_guard guard(mutex_);
        PerDevice& state = state_of(device);
        // stop() may have run while the join waited.
        if (stopped_) {
            kvt_sock_close(fd);
            return;
        }
        // Requests that arrived before this accept stay: the command connection
        // may carry a poll before the data connection is taken. Those of an
        // earlier data connection were dropped when it ended.
        state.data_fd = fd;
        state.connected = true;
        ++state.connections;
        state.streamer = std::thread([this, &device, fd] { serve(device, fd); });
        changed_.notify_all();
    }
}

// A zero-timeout check: when data is pending, one byte is read without blocking and dropped. A
// result of zero or less means the peer closed or the socket failed.
bool Streams::peer_closed(int fd) const {
    if (kvt_wait_readable(&fd, 1, 0) <= 0) return false;
    uint8_t byte = 0;
    const kvt_buffer piece{&byte, 1};
    return kvt_sock_recvv(fd, &piece, 1, KVT_MSG_DONTWAIT, nullptr, nullptr, nullptr) <= 0;
}

void Streams::serve(Device& device, int fd) {
    {
        // Scoped so the stream is destroyed before the descriptor is closed below.
        SocketStream out(fd, stop_);
        bool ready = true;
        if (device.config().attach) {
            // The data connection of the attach sequence starts with the
            // connection type request carrying the attach identifier.
            std::vector<uint8_t> header;
            // Streaming does not start, and the connection ends, unless a complete header starts
            // with code 71 and the connection type answer says to keep serving.
            ready = read_request_header(out, header) == HeaderRead::complete && le16(header.data()) ==
                                                                                     kConnectionTypeRequest;
            if (ready) {
                AnswerWriter answer(out, FaultKnobs{}, stop_);
                Request request(std::move(header), out, answer);
                ready = session::serve_connection_type(device, request, *commands_) == Next::serve;
            }
        }
        if (ready) {
            // Taken under the lock; map nodes keep their address, so stream can use the pointer
            // unlocked.
            PerDevice* state = nullptr;
            {
                std::lock_guard guard(mutex_);
                state = &state_of(device);
            }
            stream(device, *state, out, fd);
        }
    }
    std::lock_guard guard(mutex_);
    PerDevice& state = state_of(device);
    kvt_sock_close(fd);
    // Only the current connection clears the device's state; a replaced connection leaves the new
    // connection's fd and queued requests alone.
    if (state.data_fd == fd) {
        state.data_fd = -1;
        state.connected = false;
        state.polls.clear();
        state.pseudo_requests.clear();
    }
    changed_.notify_all();
}

void Streams::stream(Device& device, PerDevice& state, SocketStream& out, int fd) {
    // Mode 1 makes the device push frames on its own; any other mode sends one frame per queued
    // poll.
    const bool pushed = commands_->answers(device).mode == 1;
    FrameWriter writer;
    auto next_due = Clock::now();
    for (;;) {
        std::vector<uint8_t>* bytes = &writer.bytes();
        size_t send_bytes = 0;
        bool close_after = false;
        {
            std::unique_lock guard(mutex_);
            for (;;) {
                // Ends the stream when stopped or when accept_loop has put a newer connection in
                // place.
                if (stopped_ || state.data_fd != fd) return;
                ChannelStreamSettings& s = state.settings;
                // A device pushes once something is registered.
                const bool registered = !state.channels.empty() || !state.process_vars.empty();
                // A frame is due when the device pushes, something is registered, it is not
                // stalled, it is below frame_limit (0 means no limit) and, if a rate is set,
                // next_due has been reached.
                const bool due = pushed && registered && !s.stalled &&
                                 (s.frame_limit == 0 || state.frames < s.frame_limit) &&
                                 (s.frames_per_second == 0 || Clock::now() >= next_due);
                // A stall holds back everything, including refusals and pseudo-channel answers.
                if (!s.stalled && (s.refuse_next || !state.pseudo_requests.empty() ||
                                   (!pushed && !state.polls.empty()) || due))
                    break;
                // The peer check runs unlocked so that it does not hold up the other threads.
                guard.unlock();
                const bool closed = peer_closed(fd);
                guard.lock();
                if (closed) return;
                // With a rate set, the wait ends at next_due or after kIdleCheck, whichever comes
                // first; otherwise it ends every kIdleCheck, so a closed peer is noticed within
                // about 50 ms.
                if (pushed && !s.stalled && s.frames_per_second != 0 &&
                    (s.frame_limit == 0 || state.frames < s.frame_limit))
                    changed_.wait_until(guard, std::min(next_due, Clock::now() + kIdleCheck));
                else
                    changed_.wait_for(guard, kIdleCheck);
            }
            ChannelStreamSettings& s = state.settings;
            writer.begin();
            // A one-shot refusal: the frame is the refusal tag alone, with no end tag, and no
            // frame is counted.
            if (s.refuse_next) {
                s.refuse_next = false;
                writer.tag(kRefusalTag);
            } else if (!state.pseudo_requests.empty()) {
                const uint16_t channel = state.pseudo_requests.front();
                state.pseudo_requests.pop_front();
                if (is_pseudo_channel(channel)) writer.pseudo(channel, state.frames);
                if (channel == 60002) writer.tag(kSyncTag);
                writer.end();
            } else {
                // Frames are counted from 1, and the one-shot fault settings are compared with
                // this number.
                const uint64_t frame = ++state.frames;
                const uint16_t flags = static_cast<uint16_t>(s.block_flags | (s.trailers ? kTrailerFlag : 0));
                // A one-shot corrupt frame consists only of the unknown tag, and it is still
                // counted.
                if (s.corrupt_at_frame == frame) {
                    s.corrupt_at_frame = 0;
                    writer.tag(kUnknownTag);
                } else if (pushed) {
                    for (uint16_t c : state.channels) {
                        if (is_data_channel(c) && has_channel(s, c))
                            writer.channel(c, s.samples_per_block, flags);
                        else if (is_pseudo_channel(c))
                            writer.pseudo(c, frame);
                    }
                    // Only the first registered process variable is reported.
                    if (!state.process_vars.empty()) writer.process_variables(state.process_vars.front(), frame);
                    // With events_every 5, frames 5, 10, 15 and so on carry an event list.
                    if (s.events_every != 0 && frame % s.events_every == 0) writer.events(frame);
                    writer.end();
                } else {
                    // The break condition guarantees that a poll is queued when this branch runs;
                    // answering removes it from the queue.
                    const std::vector<uint16_t> channels = std::move(state.polls.front());
                    state.polls.pop_front();
                    for (uint16_t c : channels) {
                        if (is_data_channel(c) && has_channel(s, c)) {
                            const uint32_t sent = ++state.blocks_sent[c];
                            // With finish_after_blocks 3, only a channel's third block carries the
                            // finished flag; later blocks do not.
                            const bool finished = s.finish_after_blocks != 0 && sent == s.finish_after_blocks;
                            writer.channel(c, s.samples_per_block,
                                           static_cast<uint16_t>(flags | (finished ? kFinishedFlag : 0)));
                        } else if (is_pseudo_channel(c)) {
                            writer.pseudo(c, frame);
                        }
                    }
                    writer.end();
                }
                // A one-shot cut: this frame goes out half-sent and then the connection ends.
                if (s.cut_at_frame == frame) {
                    s.cut_at_frame = 0;
                    close_after = true;
                }
                // next_due moves forward one period of 1e9 / frames_per_second ns, but never falls
                // more than a second behind now. At 10 frames per second after a 5 s stall, about
                // ten frames go out back to back instead of fifty.
                if (s.frames_per_second != 0)
                    next_due = std::max(next_due + std::chrono::nanoseconds(1000000000 / s.frames_per_second),
                                        Clock::now() - std::chrono::seconds(1));
                // Wakes callers of wait_frames_sent.
                changed_.notify_all();
            }
            // With a 100-byte frame, a cut sends 50 bytes.
            send_bytes = close_after ? bytes->size() / 2 : bytes->size();
        }
        // The send runs without mutex_ held; only this thread touches the writer's buffer.
        if (!out.write_all(std::span<const uint8_t>(bytes->data(), send_bytes)) || close_after) return;
    }
}

// Rebuilds the device's channel list from the registration that the session handler has just
// recorded.
void Streams::registered_channels(const Device& device) {
    const auto record = commands_->record(device);
    if (!record.channels) return;
    const ChannelRegistration& r = *record.channels;
    std::lock_guard guard(mutex_);
    std::vector<uint16_t>& channels = state_of(device).channels;
    auto listed = [&](auto each) {
        // Each entry is kEntry bytes long, and its channel number is the little-endian word two
        // bytes into it.
        for (uint16_t i = 0; i < r.entries; ++i) each(le16(r.list.data() + 2 + i * kEntry));
    };
    // 0 replaces the list, 1 adds the channels not yet present, 2 removes the listed ones and 3
    // clears the list; any other value leaves it as it is.
    switch (r.value) {
    case 0: channels.clear(); [[fallthrough]];
    case 1:
        listed([&](uint16_t c) {
            if (std::find(channels.begin(), channels.end(), c) == channels.end()) channels.push_back(c);
        });
        break;
    case 2: listed([&](uint16_t c) { std::erase(channels, c); }); break;
    case 3: channels.clear(); break;
    default: break;
    }
    changed_.notify_all();
}

// Uses the same values as for channels, but adding keeps duplicates and removing drops every copy
// of an identifier.
void Streams::registered_process_variables(const Device& device) {
    const auto record = commands_->record(device);
    if (!record.process_variables) return;
    std::lock_guard guard(mutex_);
    std::vector<uint32_t>& ids = state_of(device).process_vars;
    const auto& r = *record.process_variables;
    if (r.value == 0 || r.value == 3) ids.clear();
    if (r.value == 0 || r.value == 1) ids.insert(ids.end(), r.identifiers.begin(), r.identifiers.end());
    if (r.value == 2)
        for (uint32_t id : r.identifiers) std::erase(ids, id);
}

// Polls queue in order, and each one yields one frame on the data connection; the queue is dropped
// when that connection ends.
void Streams::poll(const Device& device, std::vector<uint16_t> channels) {
    std::lock_guard guard(mutex_);
    state_of(device).polls.push_back(std::move(channels));
    changed_.notify_all();
}

void Streams::pseudo_request(const Device& device, uint16_t channel) {
    std::lock_guard guard(mutex_);
    state_of(device).pseudo_requests.push_back(channel);
    changed_.notify_all();
}

}  // namespace
}  // namespace channel_data

// Only the configured fields are copied; the one-shot fault fields keep their default member
// values.
ChannelStreamSettings settings_of(const StreamConfig& config) {
    return {.samples_per_block = config.samples_per_block,
            .frames_per_second = config.frames_per_second,
            .frame_limit = config.frame_limit,
            .block_flags = config.block_flags,
            .trailers = config.trailers,
            .events_every = config.events_every,
            .finish_after_blocks = config.finish_after_blocks,
            .channels = config.channels};
}

// Each handler holds the shared streams, which also own the session commands that the handlers use
// by reference.
std::shared_ptr<ChannelStreams> add_channel_data(Dispatcher& dispatcher) {
    auto streams = std::make_shared<channel_data::Streams>(add_session_commands(dispatcher));
    SessionCommands& commands = streams->session();
    // Opening the listener before the session answer means it exists by the time the client has
    // the answer.
    dispatcher.on_command(kActivateCommand, [streams, &commands](Device& device, Request& request) {
        streams->ensure_listening(device);
        return session::serve_activate(device, request, commands);
    });
    dispatcher.on_command(kAttachIdCommand, [streams, &commands](Device& device, Request& request) {
        streams->ensure_listening(device);
        return session::serve_attach_id(device, request, commands);
    });
    dispatcher.on_command(kChannelListCommand, [streams, &commands](Device& device, Request& request) {
        // The session handler runs first so that the record read by registered_channels holds this
        // request's registration.
        const Next next = session::serve_channel_list(device, request, commands);
        streams->registered_channels(device);
        return next;
    });
    dispatcher.on_command(kProcessVariableCommand, [streams, &commands](Device& device, Request& request) {
        const Next next = session::serve_process_variables(device, request, commands);
        streams->registered_process_variables(device);
        return next;
    });
    dispatcher.on_command(kPseudoChannelCommand, [streams, &commands](Device& device, Request& request) {
        // The header is taken before the session handler runs; the pseudo channel number is the
        // word at header bytes 10 and 11.
        const auto header = request.header_bytes();
        const Next next = session::serve_pseudo_channel(device, request, commands);
        if (header.size() >= 12) streams->pseudo_request(device, channel_data::le16(header.data() + 10));
        return next;
    });
    // A poll request carries its channels in its header; the answer is the
    // frame on the data connection.
    dispatcher.on_command(kPollCommand, [streams](Device& device, Request& request) {
        const auto header = request.header_bytes();
        // A header shorter than 14 bytes ends the command connection.
        if (header.size() < channel_data::kPollHeader) return Next::close;
        // The count field at bytes 4 and 5 is capped by the words actually present: a 20-byte
        // header claiming 5 channels yields 3.
        const size_t count = std::min<size_t>(channel_data::le16(header.data() + 4),
                                              (header.size() - channel_data::kPollHeader) / 2);
        std::vector<uint16_t> channels;
        for (size_t i = 0; i < count; ++i)
            channels.push_back(channel_data::le16(header.data() + channel_data::kPollHeader + 2 * i));
        streams->poll(device, std::move(channels));
        return Next::serve;
    });
    return streams;
}

}  // namespace kvt::devsim
