/*
 * Keeps the sessions that clients opened to a station in one list behind a mutex, and shares each
 * one with its handler through shared_ptr. open_session adds a session, close_session removes it
 * by pointer, and end_sessions_with only flags the matching sessions so that their own handlers
 * hang them up.
 */
#include "station.h"

#include <algorithm>

namespace kvt::devsim::netbios {

std::shared_ptr<Session> Station::open_session(uint8_t lsn, const Name& caller) {
    auto session = std::make_shared<Session>();
    session->lsn = lsn;
    session->caller = caller;
    // The session is built before the lock is taken, because only the list needs guarding.
    std::lock_guard lock(mutex_);
    sessions_.push_back(session);
    return session;
}

void Station::close_session(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(mutex_);
    // Removal is by pointer identity, so closing a session that was already closed changes
    // nothing.
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

bool Station::end_sessions_with(const Name& caller) {
    std::lock_guard lock(mutex_);
    bool found = false;
    for (const auto& session : sessions_) {
        if (session->caller != caller) continue;
        session->ending = true;
        found = true;
    }
    return found;
}

}  // namespace kvt::devsim::netbios
