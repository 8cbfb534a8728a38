#include "socket_record.h"

namespace kvt::ws2 {

SocketRecord::SocketRecord(int descriptor, int socket_type, uint64_t poll_key)
    : fd(descriptor), type(socket_type), key(poll_key) {}

SocketRecord::~SocketRecord() {
    if (address_watch_fd >= 0) kvt_sock_close(address_watch_fd);
    kvt_sock_close(fd);
}

SocketPtr SocketTable::add(int fd, int type) {
    std::lock_guard lock(mutex_);
    auto record = std::make_shared<SocketRecord>(fd, type, next_key_++);
    by_handle_[static_cast<SOCKET>(fd)] = record;
    by_key_[record->key] = record;
    return record;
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
