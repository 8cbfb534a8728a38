// The lock that serialises the opens of connection types 3 and 4: a holder
// makes them give -5 after the bounded wait while other types go on, and a
// holder thread that ended without letting go refuses one open only.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "sessions/open_mutex.h"
#include "session_fixture.h"

namespace netvan::test {
namespace {

TEST_F(SessionTest, AHeldOpenLockRefusesTypes3And4Only) {
    std::promise<void> taken;
    std::promise<void> letGo;
    std::thread holder([&] {
        ASSERT_EQ(openMutex().acquire(kOpenMutexWaitMs), OpenMutex::Wait::Acquired);
        taken.set_value();
        letGo.get_future().wait();
        openMutex().release();
    });
    taken.get_future().wait();
    std::int32_t session = 0;
    ETHER_CONNECT_STATUS_BLOCK block;
    EXPECT_EQ(open("Dev1", 3, session, block), ETHER_ERR_NOSTART);
    EXPECT_EQ(session, -1);
    EXPECT_EQ(open("Dev1", 2, session, block), 0) << "type 2 takes no lock";
    letGo.set_value();
    holder.join();
    EXPECT_EQ(open("Dev1", 4, session, block), 0);
}

TEST_F(SessionTest, AnAbandonedOpenLockRefusesOneOpenAndWorksAgain) {
    std::thread([] { ASSERT_EQ(openMutex().acquire(kOpenMutexWaitMs), OpenMutex::Wait::Acquired); }).join();
    std::int32_t session = 0;
    ETHER_CONNECT_STATUS_BLOCK block;
    EXPECT_EQ(open("Dev1", 3, session, block), ETHER_ERR_NOSTART);
    EXPECT_EQ(session, -1);
    EXPECT_EQ(open("Dev1", 3, session, block), 0) << "the lock was repaired and released";
    EXPECT_NE(session, -1);
}

}  // namespace
}  // namespace netvan::test
