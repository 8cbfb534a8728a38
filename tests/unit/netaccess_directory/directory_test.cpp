// The device directory's operations: sessions registered, replaced and
// forgotten, entries removed and cleared with their outside resources, and
// device names of any bytes as keys.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "directory/device_directory.h"
#include "recording_ender.h"

namespace netvan::test {
namespace {

// An engine stand-in: the directory only holds and releases it; the deleter
// reports whether the directory was still locked when the engine ended.
struct EngineProbe {
    // Must point at the directory before any engine ends, since the deleter queries it from a
    // second thread.
    DeviceDirectory* directory = nullptr;
    // Counts deleter runs over every engine this probe handed out; the tests expect exactly one
    // once the directory lets go.
    int ended = 0;
    // Stays false unless entryCount threw in the second thread; if entryCount blocks on a lock the
    // ending thread holds, other.get() waits and the test hangs instead of finishing.
    bool endedUnderLock = false;

    // Each call starts a new owner group around the same static byte, so the pointer is only an
    // identity that the deleter never dereferences or frees; that group's deleter runs once, when
    // its last copy goes away.
    std::shared_ptr<ChannelDataEngine> engine() {
        static char token;
        return std::shared_ptr<ChannelDataEngine>(reinterpret_cast<ChannelDataEngine*>(&token),
                                                  [this](ChannelDataEngine*) {
                                                      ++ended;
                                                      // Another thread must get the lock at once.
                                                      auto other = std::async(std::launch::async, [this] {
                                                          try {
                                                              directory->entryCount();
                                                              return false;
                                                          } catch (...) {
                                                              return true;
                                                          }
                                                      });
                                                      endedUnderLock = other.get();
                                                  });
    }
};

// findEntry never creates, and neither does withEntry with false; withEntry with true creates a
// default entry, runs the callback on it and returns true, after which findEntry sees it.
TEST(DeviceDirectory, FindEntryCreatesOnlyWhenAsked) {
    DeviceDirectory directory;
    EXPECT_FALSE(directory.findEntry("Dev1"));
    EXPECT_FALSE(directory.withEntry("Dev1", false, [](DeviceEntry&) { FAIL() << "no entry to use"; }));
    EXPECT_TRUE(directory.withEntry("Dev1", true, [](DeviceEntry& entry) {
        EXPECT_EQ(entry.session, kNoSession);
        EXPECT_EQ(entry.tunnelProcess, kNoTunnelProcess);
        EXPECT_TRUE(entry.resolverText.empty() && entry.passwordDigest.empty() && entry.tunnelCommand.empty());
        EXPECT_EQ(entry.engine, nullptr);
    }));
    ASSERT_TRUE(directory.findEntry("Dev1"));
    EXPECT_FALSE(directory.findEntry("dev1")) << "names are case-sensitive";
}

// Registering a second session under one name drops the first key from the session list, leaving
// only 9, and points the entry at the new session.
TEST(DeviceDirectory, ANewSessionOfADeviceReplacesItsOldKey) {
    DeviceDirectory directory;
    directory.registerSession("Dev1", 7);
    directory.registerSession("Dev1", 9);
    EXPECT_EQ(directory.sessions(), std::vector<std::int32_t>{9});
    EXPECT_FALSE(directory.forgetSession(7)) << "the old key no longer exists";
    EXPECT_EQ(directory.findEntry("Dev1")->session, 9);
    EXPECT_TRUE(directory.invariantHolds());
}

// Reusing handle 7 for Dev2 detaches it from Dev1, whose entry stays with kNoSession, and ends the
// engine that was attached to 7 once, with the lock released.
TEST(DeviceDirectory, AHandleThatCameBackIsTakenFromItsFormerDevice) {
    // Dev1's connection 7 was closed without the call-back; the device link
    // hands the handle 7 out again for Dev2.
    DeviceDirectory directory;
    EngineProbe probe{&directory};
    directory.registerSession("Dev1", 7);
    // attachEngine succeeds because 7 is a registered session; the temporary from probe.engine()
    // is gone after this line, so only the directory's copy keeps the engine alive.
    ASSERT_TRUE(directory.attachEngine(7, probe.engine()));
    directory.registerSession("Dev2", 7);
    EXPECT_EQ(directory.findEntry("Dev1")->session, kNoSession);
    EXPECT_EQ(directory.deviceOf(7), "Dev2");
    EXPECT_EQ(probe.ended, 1) << "the former device's engine belonged to the closed connection";
    EXPECT_FALSE(probe.endedUnderLock);
    EXPECT_TRUE(directory.invariantHolds());
}

// Forgetting a session drops its key and ends its engine but keeps the named entry, now with
// kNoSession; a repeated forget and an engine for the gone session are both refused.
TEST(DeviceDirectory, ForgetSessionKeepsTheEntryAndEndsItsEngineOutsideTheLock) {
    DeviceDirectory directory;
    EngineProbe probe{&directory};
    directory.registerSession("Dev1", 12);
    ASSERT_TRUE(directory.attachEngine(12, probe.engine()));
    EXPECT_NE(directory.channelEngineOf(12), nullptr);
    EXPECT_TRUE(directory.forgetSession(12));
    EXPECT_EQ(probe.ended, 1);
    EXPECT_FALSE(probe.endedUnderLock);
    ASSERT_TRUE(directory.findEntry("Dev1"));
    EXPECT_EQ(directory.findEntry("Dev1")->session, kNoSession);
    EXPECT_EQ(directory.channelEngineOf(12), nullptr);
    EXPECT_FALSE(directory.forgetSession(12)) << "a second forget finds no key";
    EXPECT_FALSE(directory.attachEngine(12, probe.engine())) << "no session, no engine";
    EXPECT_TRUE(directory.invariantHolds());
}

// removeEntry passes the entry's session to hangUp and its tunnel process to endTunnel, ends the
// engine outside the lock and drops the entry and its session key, without saving the resolver
// text.
TEST(DeviceDirectory, RemoveEntryHangsUpEndsTheTunnelAndDropsBothKeys) {
    DeviceDirectory directory;
    EngineProbe probe{&directory};
    RecordingEnder ender;
    directory.registerSession("Dev1", 5);
    directory.attachEngine(5, probe.engine());
    directory.withEntry("Dev1", false, [](DeviceEntry& entry) {
        // Set through withEntry so the test controls the process number endTunnel must receive.
        entry.tunnelProcess = 4711;
        entry.resolverText = "Dev1=127.0.0.5";
    });
    directory.removeEntry("Dev1", ender);
    // An unknown name calls nothing on the ender, as the one-element lists below show.
    directory.removeEntry("Unknown", ender);
    EXPECT_FALSE(directory.findEntry("Dev1"));
    EXPECT_TRUE(directory.sessions().empty());
    EXPECT_EQ(ender.hungUp, std::vector<std::int32_t>{5});
    EXPECT_EQ(ender.tunnelsEnded, std::vector<std::int64_t>{4711});
    EXPECT_TRUE(ender.saved.empty()) << "only clearing saves resolver texts";
    EXPECT_EQ(probe.ended, 1);
    EXPECT_FALSE(probe.endedUnderLock);
}

// clear ends every entry: resolver texts are saved only where non-empty and in name order,
// sessions are hung up in name order, and no tunnel is ended where none was set.
TEST(DeviceDirectory, ClearSavesResolverTextsInNameOrderAndEndsEverything) {
    DeviceDirectory directory;
    RecordingEnder ender;
    directory.registerSession("B", 2);
    directory.registerSession("A", 1);
    // C gets a resolver text but no session, so it is saved yet never hung up.
    directory.withEntry("C", true, [](DeviceEntry& entry) { entry.resolverText = "C=10.0.0.3"; });
    directory.withEntry("A", false, [](DeviceEntry& entry) { entry.resolverText = "A=10.0.0.1"; });
    directory.clear(ender);
    EXPECT_EQ(directory.entryCount(), 0u);
    EXPECT_TRUE(directory.sessions().empty());
    using Saved = std::vector<std::pair<std::string, std::string>>;
    // B is absent because its resolver text stayed empty; A comes before C although C got its text
    // first.
    EXPECT_EQ(ender.saved, (Saved{{"A", "A=10.0.0.1"}, {"C", "C=10.0.0.3"}}));
    // Hang-ups follow name order A, B rather than registration order B, A.
    EXPECT_EQ(ender.hungUp, (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(ender.tunnelsEnded.empty());
}

TEST(DeviceDirectory, DeviceNamesOfAnyLengthAndBytesAreKeys) {
    DeviceDirectory directory;
    // The set covers an empty name, 100000 bytes, bytes above 0x7F with separator characters, and
    // two names equal up to an embedded NUL, which must stay separate keys.
    const std::vector<std::string> names = {
        "",
        std::string(100000, 'x'),
        std::string("\xFF\xFE\x80 \t\\/[]=", 11),
        std::string("with\0nul", 8),
        std::string("with\0other", 10),
        "Dev1",
    };
    std::int32_t session = 100;
    // Sessions 100 to 105 go to the names in list order.
    for (const std::string& name : names) directory.registerSession(name, session++);
    EXPECT_EQ(directory.entryCount(), names.size());
    session = 100;
    for (const std::string& name : names) {
        // deviceOf must return each name in full, including the bytes after a NUL.
        EXPECT_EQ(directory.deviceOf(session), name);
        EXPECT_EQ(directory.findEntry(name)->session, session++);
    }
    EXPECT_TRUE(directory.invariantHolds());
}

}  // namespace
}  // namespace netvan::test
