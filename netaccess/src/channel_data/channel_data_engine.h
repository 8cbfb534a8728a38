// The channel data engine of one session: opens the device's data
// connection, registers channels and process variables, asks for data in
// polled mode, receives frames on its own thread and hands them to the caller
// by retrieval or to the caller's writer.
#pragma once

#include <kvt/common/bounded_wait_mutex.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "channel_link.h"
#include "frame_hand_out.h"
#include "frame_parser.h"
#include "read_ahead.h"
#include "writer_delivery.h"

namespace netvan {

enum class EngineMode : uint32_t { polled = 0, pushed = 1 };

class ChannelDataEngine {
public:
    static constexpr uint32_t kPolledLimit = 0x200000;
    static constexpr uint32_t kPushedLimit = 0xE00000;
    static constexpr uint16_t kNoChannel = 0xFFFF;  // retrieval asks with it: only due channels count
    static constexpr uint32_t kReceiveTimeoutMs = 120000;
    static constexpr uint16_t kPollCommand = 56;
    static constexpr size_t kPollHeader = 14;

    // Runs the open sequence; `result` gets 0 or the failing step's code. The
    // object exists in either case; the caller deletes it after a failure.
    ChannelDataEngine(uint32_t registration, const char* device, int32_t session, int32_t& result,
                      std::shared_ptr<ChannelLink> link = device_link());
    virtual ~ChannelDataEngine();
    ChannelDataEngine(const ChannelDataEngine&) = delete;
    ChannelDataEngine& operator=(const ChannelDataEngine&) = delete;

    int32_t retrieve(const BlockDescriptor** out, uint16_t type, int32_t all);
    int32_t register_channels(uint32_t operation, const uint8_t* list);
    int32_t register_process_vars(uint32_t operation, const uint32_t* list);
    int32_t synchronise(uint16_t channel);
    int32_t purge_channels(const uint8_t* list);
    int32_t discard();
    int32_t attach_writer(ChannelDataWriter* writer);
    // Attaches a C caller's writer through an adapter the engine owns (null detaches).
    int32_t attach_writer(const ETHER_CHANNEL_WRITER_FUNCTIONS* functions);
    int32_t set_channel_properties(ChannelProperties* properties);
    void clear_stopped_marks();

    uint32_t mode() const { return mode_; }
    int32_t session() const { return session_; }
    int32_t data_connection() const { return data_connection_.load(); }
    // For tests and measurements, under the engine's lock.
    size_t pool_bytes();
    bool receive_paused() { return hand_out_.pool().over_limit(); }
    uint16_t registered_count();
    std::vector<uint16_t> registered_channels();
    uint16_t poll_sequence();
    size_t memory_limit() const { return hand_out_.pool().limit(); }
    PseudoSelector selector();
    // Returns once no poll request is outstanding.
    void wait_no_request_outstanding();

private:
    struct RegisteredChannel {
        uint16_t channel = 0;
        uint32_t interval_ms = 0;
        uint32_t second = 0;
        uint32_t last_request = 0;
        uint16_t stopped = 0;
    };

    int32_t open(uint32_t registration, const char* device);
    int32_t open_attached(uint32_t registration, const char* device);
    int32_t send_poll_request(uint16_t channel, int32_t all);
    void rebuild_selector();
    void prepare_poll_request();
    bool polled() const { return mode_ == static_cast<uint32_t>(EngineMode::polled); }
    bool pushed() const { return mode_ == static_cast<uint32_t>(EngineMode::pushed); }

    void receive_loop();
    int32_t receive_frame();
    // Brings bytes into `b` after its first `have`: held ones, else what one
    // receive gets (asking for `needed` and up to ReadAhead::kBytes more).
    int32_t fill(FrameBuffer* b, uint32_t have, uint32_t needed, uint32_t& got);
    int32_t deliver(FrameBuffer* frame);
    void report_error(int32_t code);
    void give_back_current();
    void set_request_outstanding(bool outstanding);
    // Sleeps up to `ms`, woken early by the stop flag or by a taken frame.
    void pause(uint32_t ms);
    void wake();
    void detach_writer_locked();

    std::atomic<bool> stop_{false};
    std::atomic<bool> request_outstanding_{false};
    const int32_t session_;
    std::atomic<int32_t> data_connection_{-1};
    std::thread receive_thread_;
    kvt::BoundedWaitMutex mutex_;  // the engine lock
    std::atomic<uint16_t> request_all_{0};
    std::atomic<int32_t> pending_error_{0};
    uint32_t mode_ = 0;

    // The registered channels and the poll request: the caller's side, under
    // their own short lock so that calls from several caller threads agree.
    std::mutex table_mutex_;
    std::array<uint8_t, kPollHeader + 2 * 570> poll_{};
    uint16_t poll_sequence_ = 0;
    std::vector<RegisteredChannel> table_;

    FrameBuffer* current_ = nullptr;  // the buffer the receive thread fills
    FrameParser parser_;
    ReadAhead ahead_;  // bytes received past the last frame
    FrameHandOut hand_out_;
    std::vector<uint16_t> finished_;
    std::vector<uint16_t> stopped_;
    std::set<uint32_t> process_vars_;
    PseudoSelector selector_;
    ChannelDataWriter* writer_ = nullptr;
    std::unique_ptr<FunctionWriter> owned_writer_;
    ChannelPositionTable positions_;
    uint32_t pv_reference_ = 0;

    std::mutex wake_mutex_;
    std::condition_variable wake_;
    std::shared_ptr<ChannelLink> link_;
};

}  // namespace netvan
