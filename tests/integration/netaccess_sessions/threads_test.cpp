// Sessions opened, used and closed from several threads while the device
// link hangs others up from its side; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "directory/device_directory.h"
#include "session_fixture.h"

namespace netvan::test {
namespace {

// Sessions handed to the device link's side to hang up, and the end.
class HangupQueue {
  public:
    void push(std::int32_t session) {
        {
            std::lock_guard lock(mutex_);
            sessions_.push_back(session);
        }
        ready_.notify_one();
    }
    void finish() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        ready_.notify_one();
    }
    // The next session, or -1 when finished and empty.
    std::int32_t next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return finished_ || !sessions_.empty(); });
        if (sessions_.empty()) return -1;
        const std::int32_t session = sessions_.front();
        sessions_.pop_front();
        return session;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::int32_t> sessions_;
    bool finished_ = false;
};

TEST_F(SessionTest, OpensAndHangupsFromSeveralThreadsKeepTheDirectoryWhole) {
    // A read on a connection that the other side just closed waits for its
    // answer at most this long.
    KLTCP_SetCooperationMode(0, 20, 5, 0, 1000);
    constexpr int kCallers = 3;
    constexpr int kRounds = 15;
    std::atomic<int> opened{0};
    HangupQueue queue;
    // The opens take turns: status queries of several threads on one
    // registration lose each other's answers in the device link and wait out
    // their tries. Reads, closes and hang-ups still run side by side.
    std::mutex opening;
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
        callers.emplace_back([&, caller] {
            const char* name = caller % 2 == 0 ? "Dev1" : "Dev2";
            for (int round = 0; round < kRounds; ++round) {
                std::int32_t session = -1;
                {
                    std::lock_guard turn(opening);
                    session = Ether_Open(name);
                }
                if (session <= 0) continue;
                ++opened;
                std::uint16_t value = 0;
                Ether_ReadValue(session, 0x10, &value);
                // Closed by the caller, or left to the device link's side.
                if (round % 3 == 0) {
                    queue.push(session);
                } else {
                    Ether_Close(session);
                }
            }
        });
    }
    // The device link's side: connections the library closes itself (with the
    // call-back), each also taking whatever other session is open just then.
    std::thread deviceLink([&] {
        for (std::int32_t session = queue.next(); session != -1; session = queue.next()) {
            KLTCP_Hangup(static_cast<std::uint32_t>(session));
            const auto open = deviceDirectory().sessions();
            if (!open.empty()) KLTCP_Hangup(static_cast<std::uint32_t>(open.front()));
        }
    });
    for (auto& caller : callers) caller.join();
    queue.finish();
    deviceLink.join();
    for (const std::int32_t session : deviceDirectory().sessions()) KLTCP_Hangup(static_cast<std::uint32_t>(session));

    KLTCP_SetCooperationMode(0, 20, 5, 0, KLTCP_DEFAULT_RESPONSE_TIMEOUT_MS);
    EXPECT_GT(opened.load(), 0);
    EXPECT_TRUE(deviceDirectory().invariantHolds());
    EXPECT_TRUE(deviceDirectory().sessions().empty());
}

}  // namespace
}  // namespace netvan::test
