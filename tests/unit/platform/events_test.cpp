#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kvt/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

struct EventCase {
    const char* name;
    int manual_reset;
    uint32_t second_wait;  // result of a second wait after one successful wait
};

class EventResetTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventResetTest, SecondWaitDependsOnResetMode) {
    kvt_event_t event = kvt_event_create(GetParam().manual_reset, 1);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(kvt_event_wait(event, 0), KVT_WAIT_OBJECT_0);
    EXPECT_EQ(kvt_event_wait(event, 0), GetParam().second_wait);
    kvt_event_reset(event);
    EXPECT_EQ(kvt_event_wait(event, 0), KVT_WAIT_TIMEOUT);
    kvt_event_close(event);
}

INSTANTIATE_TEST_SUITE_P(Modes, EventResetTest,
                         ::testing::Values(EventCase{"manual", 1, KVT_WAIT_OBJECT_0},
                                           EventCase{"automatic", 0, KVT_WAIT_TIMEOUT}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Event, WaitTimesOutAfterItsTime) {
    kvt_event_t event = kvt_event_create(1, 0);
    const auto start = Clock::now();
    EXPECT_EQ(kvt_event_wait(event, 120), KVT_WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(110));
    kvt_event_close(event);
}

TEST(Event, SetFromAnotherThreadWakesTheWaiter) {
    kvt_event_t event = kvt_event_create(0, 0);
    std::thread setter([event] { kvt_event_set(event); });
    EXPECT_EQ(kvt_event_wait(event, 10000), KVT_WAIT_OBJECT_0);
    setter.join();
    kvt_event_close(event);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    kvt_event_t event = kvt_event_create(0, 0);
    std::atomic<int> woken{0};
    std::thread waiters[2];
    for (auto& waiter : waiters) {
        waiter = std::thread([&] {
            if (kvt_event_wait(event, 10000) == KVT_WAIT_OBJECT_0) ++woken;
        });
    }
    // Each set releases exactly one waiter (a set on a set event adds nothing,
    // so the second set waits until the first has been taken).
    kvt_event_set(event);
    for (int i = 0; i < 10000 && woken == 0; ++i) Sleep(1);
    EXPECT_EQ(woken, 1);
    kvt_event_set(event);
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(kvt_event_wait(event, 0), KVT_WAIT_TIMEOUT);
    kvt_event_close(event);
}

TEST(Event, WaiterMayCloseTheEventAsSoonAsItsWaitReturns) {
    // As a receive with a time-out does: wait, then close at once, while the
    // setting thread may still be inside kvt_event_set (sanitizer builds see it).
    for (int round = 0; round < 200; ++round) {
        kvt_event_t event = kvt_event_create(round % 2, 0);
        std::thread setter([event] { kvt_event_set(event); });
        ASSERT_EQ(kvt_event_wait(event, 10000), KVT_WAIT_OBJECT_0);
        kvt_event_close(event);
        setter.join();
    }
}

TEST(Event, NullEventFails) {
    EXPECT_EQ(kvt_event_wait(nullptr, 0), KVT_WAIT_FAILED);
    EXPECT_EQ(kvt_event_set(nullptr), 0);
    EXPECT_EQ(kvt_event_reset(nullptr), 0);
    kvt_event_close(nullptr);
}

TEST(TickCount, AdvancesWithSleep) {
    const uint32_t before = GetTickCount();
    Sleep(30);
    const uint32_t elapsed = GetTickCount() - before;  // modulo 2^32, like callers compute it
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 10000u);
}

}  // namespace
