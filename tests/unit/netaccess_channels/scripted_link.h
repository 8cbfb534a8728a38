// A device link for the engine without a network: answers as configured,
// writes down the calls, serves the data connection from bytes the test
// pushes, and keeps a clock the test sets.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "channel_data/channel_link.h"

namespace netvan::test {

// The public fields set each answer before a test runs. push queues bytes that receive hands out,
// hangup ends a receive left waiting, send keeps every buffer it is given, and both call lists are
// drained with take_calls and take_sent.
class ScriptedLink : public ChannelLink {
public:
    uint16_t attach_flag = 0;
    int32_t status_result = 0;
    int32_t attach_result = 0;
    int32_t connection_type_answer = 0;
    uint32_t mode = 0;
    uint32_t port = 5000;
    int32_t register_result = 0;
    // The clock that tick_ms reports; a test changes it to move time forward.
    uint32_t now = 100000;
    std::vector<uint8_t> on_pseudo_request;  // what the device sends when asked for a pseudo channel
    uint32_t receive_most = UINT32_MAX;      // the most bytes one receive hands over

    int32_t get_status(uint32_t, const char*, void* record) override {
        note("status");
        // Writes attach_flag's 2 bytes into the caller's record at offset
        // KLTCP_STATUS_ATTACH_FLAG.
        std::memcpy(static_cast<uint8_t*>(record) + KLTCP_STATUS_ATTACH_FLAG, &attach_flag, 2);
        return status_result;
    }
    int32_t get_attach_id(int32_t, KLTCP_ATTACH_ANSWER* answer) override {
        note("attach");
        answer->result = attach_result;
        answer->mode = mode;
        answer->port = port;
        // "ID-1" with its terminator is 5 bytes, which is what textLength reports.
        std::strcpy(answer->text, "ID-1");
        answer->textLength = 5;
        return 0;
    }
    int32_t call(uint32_t, const char*, const char* port_text, int32_t* connection) override {
        note(std::string("call ") + port_text);
        *connection = 77;
        return 0;
    }
    int32_t set_connection_type(int32_t, KLTCP_CONNECTION_TYPE_ANSWER* block, const char* id) override {
        note(std::string("type ") + id);
        block->result = connection_type_answer;
        return 0;
    }
    int32_t activate(int32_t, uint32_t* p, uint32_t* m) override {
        note("activate");
        *p = port;
        *m = mode;
        return 0;
    }
    int32_t net_call(uint32_t, const char*, const char* port_text, int32_t* connection) override {
        note(std::string("netcall ") + port_text);
        *connection = 77;
        return 0;
    }
    int32_t hangup(int32_t) override {
        std::lock_guard guard(mutex_);
        // Wakes any receive waiting on the condition so it can see the link closed.
        closed_ = true;
        changed_.notify_all();
        return 0;
    }
    int32_t receive(int32_t, void* buffer, uint32_t length, uint32_t* received, uint32_t) override {
        std::unique_lock guard(mutex_);
        // Waits until bytes are queued or the link is hung up. Bytes already queued are still
        // delivered after hangup; only an empty queue then returns -3454 with nothing received.
        changed_.wait(guard, [&] { return closed_ || !incoming_.empty(); });
        if (incoming_.empty()) {
            *received = 0;
            return -3454;
        }
        // Takes the smallest of the buffer length, receive_most and the queued count. For example,
        // length 4096 with receive_most 3 and 10 bytes queued hands over 3 bytes.
        const uint32_t n = std::min({length, receive_most, static_cast<uint32_t>(incoming_.size())});
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = incoming_.front();
            incoming_.pop_front();
        }
        *received = n;
        // Lets wait_drained see the queue shrink.
        changed_.notify_all();
        return 0;
    }
    int32_t send(int32_t, const void* data, uint32_t length) override {
        std::lock_guard guard(mutex_);
        const auto* b = static_cast<const uint8_t*>(data);
        sent.emplace_back(b, b + length);
        return 0;
    }
    int32_t register_channels(int32_t, uint16_t operation, const void*) override {
        note("channels " + std::to_string(operation));
        return register_result;
    }
    int32_t register_process_vars(int32_t, uint16_t operation, const uint32_t*) override {
        note("pv " + std::to_string(operation));
        return register_result;
    }
    int32_t request_pseudo_channel(int32_t, uint16_t channel) override {
        note("pseudo " + std::to_string(channel));
        // The answer is queued at once, so the next receive returns it as if the device had sent
        // it.
        push(on_pseudo_request);
        return 0;
    }
    uint32_t tick_ms() override { return now; }

    void push(const std::vector<uint8_t>& bytes) {
        std::lock_guard guard(mutex_);
        incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
        changed_.notify_all();
    }
    // Waits until the engine has read everything pushed.
    void wait_drained() {
        // Returns only once receive has taken every queued byte; hangup alone does not end this
        // wait.
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [&] { return incoming_.empty(); });
    }
    // Returns the noted calls and clears them.
    std::vector<std::string> take_calls() {
        std::lock_guard guard(mutex_);
        return std::exchange(calls_, {});
    }
    std::vector<std::vector<uint8_t>> take_sent() {
        std::lock_guard guard(mutex_);
        return std::exchange(sent, {});
    }

private:
    void note(std::string call) {
        std::lock_guard guard(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<uint8_t> incoming_;
    bool closed_ = false;
    std::vector<std::string> calls_;
    std::vector<std::vector<uint8_t>> sent;
};

}  // namespace netvan::test
