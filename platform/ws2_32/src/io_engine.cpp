/*
 * Runs one poller thread that watches each socket in two ways: under its socket key, and under the
 * same key with the low bit set for its address-change watch. A wake descriptor under key 0 is
 * used to stop the thread. update works out what to watch from the queued requests and the armed
 * selections. A report disarms the registration, so run locks the record, services it, and calls
 * rearm to watch it again. A selected event is set once per arming, and setting it clears that
 * direction's armed flag.
 */
#include "io_engine.h"

#include "errors.h"
#include "operations.h"

namespace kvt::ws2 {
namespace {

constexpr uint64_t kWakeKey = 0;  // socket keys start at 2
constexpr long kReadEvents = WS_FD_READ | WS_FD_ACCEPT | WS_FD_CLOSE;
constexpr long kWriteEvents = WS_FD_WRITE | WS_FD_CONNECT;

bool selects(const SocketRecord& record, long events) {
    return record.select_event != nullptr && (record.select_events & events) != 0;
}

void signal_selection(SocketRecord& record, bool* armed) {
    *armed = false;  // until the program reads, writes or resets the event
    kvt_event_set(static_cast<kvt_event_t>(record.select_event));
}

}  // namespace

IoEngine::~IoEngine() {
    stop();
    if (wake_ >= 0) kvt_sock_close(wake_);
    if (poller_ >= 0) kvt_sock_close(poller_);
}

bool IoEngine::start() {
    // call_once runs this only once. If the poller, the wake descriptor or the thread cannot be
    // made, running_ stays false and every later update returns WSAENOBUFS.
    std::call_once(started_, [this] {
        poller_ = kvt_poller_open();
        wake_ = kvt_wake_open();
        if (poller_ < 0 || wake_ < 0 || kvt_poller_watch(poller_, wake_, KVT_POLL_IN, kWakeKey) != 0) return;
        try {
            thread_ = std::thread([this] { run(); });
            running_ = true;
        } catch (...) {
        }
    });
    return running_;
}

void IoEngine::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    kvt_wake_signal(wake_);
    thread_.join();
}

int IoEngine::update(SocketRecord& record) {
    if (!start()) return WSAENOBUFS;
    uint32_t wanted = 0;
    // Example: a socket with no queued receive but with FD_READ selected and read_armed true is
    // watched for input. Once the selection has fired and read_armed is false, input is not
    // watched again until a receive is queued or the flag is set again.
    if (!record.receives.empty() || (selects(record, kReadEvents) && record.read_armed))
        wanted |= KVT_POLL_IN;
    if (!record.sends.empty() || (selects(record, kWriteEvents) && record.write_armed))
        wanted |= KVT_POLL_OUT;
    if (wanted != 0) {
        const int result = kvt_poller_watch(poller_, record.fd, wanted, record.socket_key());
        if (result < 0) return error_from_errno(-result, true);
        record.socket_watched = true;
    } else if (record.socket_watched) {
        // Forgotten rather than disarmed: a hang-up would be reported even then.
        kvt_poller_forget(poller_, record.fd);
        record.socket_watched = false;
    }
    if (!record.address_changes.empty() && record.address_watch_fd >= 0) {
        const int result =
            kvt_poller_watch(poller_, record.address_watch_fd, KVT_POLL_IN, record.address_watch_key());
        if (result < 0) return error_from_errno(-result, true);
        record.address_watched = true;
    } else if (record.address_watched) {
        kvt_poller_forget(poller_, record.address_watch_fd);
        record.address_watched = false;
    }
    return 0;
}

void IoEngine::rearm(SocketRecord& record) {
    if (const int error = update(record)) {
        complete_all(record, static_cast<uint32_t>(error));
        // Nothing is queued now; what stays selected is watched if it can be.
        update(record);
    }
}

void IoEngine::forget(SocketRecord& record) {
    // Only a watched socket has been through update(), which started the engine.
    if (!record.socket_watched && !record.address_watched) return;
    if (record.socket_watched) kvt_poller_forget(poller_, record.fd);
    if (record.address_watched) kvt_poller_forget(poller_, record.address_watch_fd);
    record.socket_watched = false;
    record.address_watched = false;
}

void IoEngine::run() {
    kvt_poll_event events[32];
    while (!stopping_) {
        const int count = kvt_poller_wait(poller_, events, 32, KVT_INFINITE);
        // stopping_ is rechecked for each event, so stop() does not wait for the rest of a batch.
        for (int i = 0; i < count && !stopping_; ++i) {
            if (events[i].key == kWakeKey) {
                kvt_wake_clear(wake_);
                // The wake descriptor is watched again after each report, just as the sockets are.
                kvt_poller_watch(poller_, wake_, KVT_POLL_IN, kWakeKey);
                continue;
            }
            // Shifting off the low bit gives the socket's table key, whichever of its two watches
            // reported.
            SocketPtr record = sockets().find_key(events[i].key >> 1);
            if (record == nullptr) continue;  // closed since the report
            std::lock_guard lock(record->mutex);
            // The record can still be found after it has been marked closed. Its requests are left
            // alone then.
            if (record->closed) continue;
            if (events[i].key & 1u) {
                service_address_watch(*record);
            } else {
                service_socket(*record, events[i].events);
            }
        }
    }
}

void IoEngine::service_socket(SocketRecord& record, uint32_t events) {
    record.socket_watched = true;  // still registered, though disarmed after the report
    // An error report counts for both directions, so each queued request gets a try and can learn
    // of the failure.
    if (events & (KVT_POLL_IN | KVT_POLL_ERR)) {
        // Requests finish strictly in queue order. The loop stops at the first request that cannot
        // complete yet and leaves it at the front.
        while (!record.receives.empty() && try_receive(record, record.receives.front()))
            record.receives.pop_front();
        if (selects(record, kReadEvents) && record.read_armed) signal_selection(record, &record.read_armed);
    }
    if (events & (KVT_POLL_OUT | KVT_POLL_ERR)) {
        while (!record.sends.empty() && try_send(record, record.sends.front())) record.sends.pop_front();
        if (selects(record, kWriteEvents) && record.write_armed)
            signal_selection(record, &record.write_armed);
    }
    rearm(record);
}

void IoEngine::service_address_watch(SocketRecord& record) {
    const int changed = kvt_addr_watch_drain(record.address_watch_fd);
    // Zero means nothing changed, so the watch is armed again and the queued requests keep
    // waiting.
    if (changed == 0) {
        rearm(record);
        return;
    }
    // A positive count completes every queued request with status 0. A negative value is an errno,
    // and the requests complete with its platform number.
    const uint32_t status = changed > 0 ? 0u : static_cast<uint32_t>(error_from_errno(-changed, true));
    for (PendingOperation& operation : record.address_changes) complete(operation, status, 0);
    record.address_changes.clear();
    // A fresh watch for the next request, so that it reports only later changes.
    kvt_poller_forget(poller_, record.address_watch_fd);
    kvt_sock_close(record.address_watch_fd);
    record.address_watch_fd = -1;
    record.address_watched = false;
}

}  // namespace kvt::ws2
