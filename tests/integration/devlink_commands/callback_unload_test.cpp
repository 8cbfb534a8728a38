// The device link calls the network access library's Ether_ConnectionClosed
// when a connection closes. Another thread may unload that library at any
// moment; the call must never run into code that is no longer mapped. A
// stand-in that lingers in each call is loaded and unloaded over and over
// while other threads close connections (a hang-up notifies also for a handle
// that is not open, which is all the notification needs here).
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <kvt/platform.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* BusyLibrary = "libkvt_test_closed_busy.so";
constexpr int Unloads = 200;
constexpr int ClosingThreads = 3;

TEST(ConnectionClosedCallBack, AnUnloadWhileConnectionsCloseOnOtherThreadsIsSafe) {
    const std::string path = std::string(KVT_BIN_DIR) + "/" + BusyLibrary;
    std::atomic<bool> done{false};
    std::atomic<std::uint32_t> notified{0};
    std::vector<std::thread> closers;
    for (int t = 0; t < ClosingThreads; ++t) {
        closers.emplace_back([&, t] {
            while (!done.load()) {
                EXPECT_EQ(KLTCP_Hangup(0x7000000u + static_cast<std::uint32_t>(t)), KLTCP_OK);
            }
        });
    }
    for (int i = 0; i < Unloads; ++i) {
        void* library = kvt_library_load(path.c_str());
        ASSERT_NE(library, nullptr) << path;
        using Calls = std::uint32_t (*)();
        auto calls = reinterpret_cast<Calls>(kvt_library_symbol(library, "kvt_test_busy_calls"));
        ASSERT_NE(calls, nullptr);
        // Let the closing threads find it before it goes again.
        while (calls() == 0) std::this_thread::yield();
        notified += calls();
        kvt_library_free(library);
    }
    done = true;
    for (std::thread& closer : closers) closer.join();
    EXPECT_GE(notified.load(), static_cast<std::uint32_t>(Unloads));
}

}  // namespace
