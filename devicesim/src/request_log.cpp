/*
 * Keeps the newest kKept requests, each cut to kMaxBytes. begin starts an entry from a header and
 * drops the oldest entry when the log is full. append then adds data to the newest entry until it
 * reaches the cap.
 */
#include "kvt/devsim/request_log.h"

#include <algorithm>

namespace kvt::devsim {

void RequestLog::begin(std::span<const uint8_t> header) {
    std::lock_guard lock(mutex_);
    if (requests_.size() == kKept) requests_.pop_front();
    requests_.emplace_back(header.begin(), header.begin() + std::min(header.size(), kMaxBytes));
}

void RequestLog::append(std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    // Data that arrives before any begin is dropped.
    if (requests_.empty()) return;
    std::vector<uint8_t>& request = requests_.back();
    // An entry that already holds kMaxBytes gets a room of 0, and the min keeps the subtraction
    // from wrapping.
    const size_t room = kMaxBytes - std::min(request.size(), kMaxBytes);
    request.insert(request.end(), data.begin(), data.begin() + std::min(data.size(), room));
}

std::vector<uint8_t> RequestLog::last() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? std::vector<uint8_t>{} : requests_.back();
}

std::vector<std::vector<uint8_t>> RequestLog::recent() const {
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace kvt::devsim
