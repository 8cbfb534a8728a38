#include "socket_record.h"

namespace kvt::ws2 {

SocketRecord::SocketRecord(int descriptor, int socket_type, uint64_t poll_key)
    : fd(descriptor), type(socket_type), key(poll_key) {}

SocketRecord::~SocketRecord() {
    if (address_watch_fd >= 0) kvt_sock_close(address_watch_fd);
    kvt_sock_close(fd);
}

SOCKET SocketTable::add(int fd, int type) {
    SocketPtr record;
    try {
        record = std::make_shared<SocketRecord>(fd, type, 0);
    } catch (...) {
        kvt_sock_close(fd);
        return INVALID_SOCKET;
    }
    // From here the record owns the descriptor (and closes it on failure).
    try {
        std::lock_guard lock(mutex_);
        record->key = next_key_++;
        const SOCKET handle = unused_handle_locked();
        by_key_[record->key] = record;
        try {
            by_handle_[handle] = record;
        } catch (...) {
            by_key_.erase(record->key);
            throw;
        }
        return handle;
    } catch (...) {
        return INVALID_SOCKET;
    }
}

SOCKET SocketTable::unused_handle_locked() {
    // Handles count up and are not handed out again while the counter has
    // not come round (2^32 sockets later): a caller that still holds the
    // handle of a closed socket meets WSAENOTSOCK, never another socket.
    for (;;) {
        const SOCKET handle = next_handle_++;
        if (handle == INVALID_SOCKET || handle < kFirstHandle) continue;
        if (by_handle_.find(handle) == by_handle_.end()) return handle;
    }
}

SocketPtr SocketTable::find(SOCKET handle) {
    std::lock_guard lock(mutex_);
    auto it = by_handle_.find(handle);
    return it == by_handle_.end() ? nullptr : it->second;
}

SocketPtr SocketTable::find_key(uint64_t key) {
    std::lock_guard lock(mutex_);
    auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : it->second;
}

SocketPtr SocketTable::remove(SOCKET handle) {
    std::lock_guard lock(mutex_);
    auto it = by_handle_.find(handle);
    if (it == by_handle_.end()) return nullptr;
    SocketPtr record = std::move(it->second);
    by_handle_.erase(it);
    by_key_.erase(record->key);
    return record;
}

std::vector<SocketPtr> SocketTable::all() {
    std::lock_guard lock(mutex_);
    std::vector<SocketPtr> records;
    records.reserve(by_handle_.size());
    for (const auto& entry : by_handle_) records.push_back(entry.second);
    return records;
}

bool SocketTable::empty() {
    std::lock_guard lock(mutex_);
    return by_handle_.empty();
}

}  // namespace kvt::ws2
