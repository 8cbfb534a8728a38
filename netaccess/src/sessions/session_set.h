// The sessions whose channel data go the session-set way (user classes 32 and
// 64): closing or cancelling a session takes it out.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

namespace netvan {

class SessionSet {
  public:
    void add(std::int32_t session) {
        std::lock_guard lock(mutex_);
        sessions_.insert(session);
    }
    void remove(std::int32_t session) {
        std::lock_guard lock(mutex_);
        sessions_.erase(session);
    }
    bool contains(std::int32_t session) const {
        std::lock_guard lock(mutex_);
        return sessions_.count(session) != 0;
    }

  private:
    mutable std::mutex mutex_;
    std::set<std::int32_t> sessions_;
};

SessionSet& sessionSet();

}  // namespace netvan
