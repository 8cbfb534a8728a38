// The directory used from several threads at once, as the callers open and
// close sessions while the device link forgets others from its threads; run
// under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "directory/device_directory.h"
#include "recording_ender.h"

namespace netvan::test {
namespace {

// Same identity-only pointer as in the directory tests, but each end only bumps the shared
// counter, on whichever thread drops the last copy.
std::shared_ptr<ChannelDataEngine> countingEngine(std::atomic<int>& ended) {
    static char token;
    return std::shared_ptr<ChannelDataEngine>(reinterpret_cast<ChannelDataEngine*>(&token),
                                              [&ended](ChannelDataEngine*) { ++ended; });
}

// Four callers make random calls over eight names and 16 handles while a link thread forgets
// handles in turn; after clear, the number of engines ended must equal the number created.
TEST(DeviceDirectoryThreads, CallersAndTheDeviceLinkKeepTheInvariant) {
    DeviceDirectory directory;
    constexpr int kCallers = 4;
    constexpr int kRounds = 2000;
    constexpr std::int32_t kHandles = 16;  // few handles, so they are reused across devices
    std::atomic<int> created{0};
    std::atomic<int> ended{0};
    std::atomic<bool> callersDone{false};

    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
        callers.emplace_back([&, caller] {
            // Seeded by the caller's index, so each thread's call sequence repeats between runs
            // while the interleaving does not.
            std::mt19937 random(static_cast<unsigned>(caller));
            for (int round = 0; round < kRounds; ++round) {
                const std::string name = "Dev" + std::to_string(random() % 8);
                const auto session = static_cast<std::int32_t>(random() % kHandles);
                // Half the rounds register and attach, a quarter forget, and a quarter read an
                // engine and create or edit an entry.
                switch (random() % 4) {
                    case 0:
                    case 1:
                        directory.registerSession(name, session);
                        // Counted per engine made, not per successful attach: an engine that
                        // attachEngine refuses still ends when its temporary goes away, so the
                        // totals can still match.
                        ++created;
                        directory.attachEngine(session, countingEngine(ended));
                        break;
                    case 2:
                        directory.forgetSession(session);  // the caller's hang-up
                        break;
                    default:
                        directory.channelEngineOf(session);
                        directory.withEntry(name, true, [&](DeviceEntry& entry) { entry.resolverText = name; });
                        break;
                }
            }
        });
    }
    // The device link closing connections after failed transfers.
    std::thread deviceLink([&] {
        std::int32_t session = 0;
        // Runs the whole time the callers run, since callersDone is set only after every caller
        // has joined.
        while (!callersDone.load()) {
            directory.forgetSession(session);
            session = (session + 1) % kHandles;
        }
    });
    for (auto& caller : callers) caller.join();
    callersDone = true;
    deviceLink.join();

    EXPECT_TRUE(directory.invariantHolds());
    RecordingEnder ender;
    // clear must end each engine still attached, which is what lets the counts match afterwards.
    directory.clear(ender);
    EXPECT_EQ(ended.load(), created.load()) << "every engine ended exactly once, none is left";
    EXPECT_TRUE(directory.invariantHolds());
}

}  // namespace
}  // namespace netvan::test
