// The search procedure on a fake network and a fake clock.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/admin_datagram.h"
#include "base/device_name.h"
#include "discovery/device_search.h"
#include "fake_devices.h"

namespace kltcp::testing {
namespace {

// Entry fields need not end in a terminator (a 16-character name fills the name field), so the
// read is bounded with strnlen.
std::string entryName(const KLTCP_SEARCH_ENTRY& entry) {
    return std::string(entry.name, strnlen(entry.name, 16));
}
std::string entryLongName(const KLTCP_SEARCH_ENTRY& entry) {
    return std::string(entry.longName, strnlen(entry.longName, 32));
}

class DeviceSearchTest : public ::testing::Test {
  protected:
    // Each search measures its own duration on the fake clock and hands over only the first
    // maxEntries entries. The conflict report is a fixture member, so it carries over between
    // searches within one test.
    std::uint32_t search(bool byBroadcast = false, std::size_t maxEntries = 10) {
        start = clock.tickCount();
        const SearchParameters parameters{FakeNet::Registration, sequence, byBroadcast};
        const std::uint32_t found =
            searchDevices(net, clock, parameters, std::span(entries).first(maxEntries), conflicts);
        duration = clock.tickCount() - start;
        return found;
    }
    // Counts broadcast datagrams of the given admin type; type 1 is the search request sent in the
    // mode that confirms by address.
    int broadcastsOfType(std::uint16_t type) const {
        int count = 0;
        for (const auto& sent : net.sent) count += sent.broadcast && adminMessageType(sent.bytes) == type;
        return count;
    }

    // The members are declared in dependency order: the net uses the clock, and the fleet hooks
    // itself into the net's onSend. They must therefore be built in this order.
    FakeClock clock;
    FakeNet net{clock};
    FakeFleet fleet{net};
    ConflictReport conflicts;
    std::array<KLTCP_SEARCH_ENTRY, 10> entries{};
    std::uint16_t sequence = 0x1234;
    std::uint32_t start = 0;
    std::uint32_t duration = 0;
};

TEST_F(DeviceSearchTest, ListsEachDeviceWithItsNamesAndConfirmsToItsAddress) {
    fleet.add({.name = "Alpha", .addressNet = ipNet(127, 0, 0, 2)});
    fleet.add(
        {.name = "SixteenCharsName", .addressNet = ipNet(127, 0, 0, 3), .longName = std::string(32, 'L')});

    // Both devices answer the first pass and are confirmed, so they stay silent afterwards. The
    // default long name is "long " plus the name, and a 32-character long name is kept whole.
    ASSERT_EQ(search(), 2u);
    EXPECT_EQ(entryName(entries[0]), "Alpha");
    EXPECT_EQ(entryLongName(entries[0]), "long Alpha");
    EXPECT_EQ(entryName(entries[1]), "SixteenCharsName");
    EXPECT_EQ(entryLongName(entries[1]), std::string(32, 'L'));
    EXPECT_TRUE(fleet[0].confirmed);
    EXPECT_TRUE(fleet[1].confirmed);

    const SentDatagram& request = net.sent.front();
    EXPECT_TRUE(request.broadcast);
    EXPECT_FALSE(request.mainSocketAllowed);
    // Type 1, then the sequence 0x1234 low byte first.
    EXPECT_EQ(request.bytes, (std::vector<std::uint8_t>{0x23, 0x14, 1, 0, 0x34, 0x12}));
    int confirmations = 0;
    for (const SentDatagram& sent : net.sent) {
        if (adminMessageType(sent.bytes) != 3) continue;
        ++confirmations;
        EXPECT_FALSE(sent.broadcast);
        EXPECT_EQ(sent.toPort, FakeNet::DevicePort);
        // A confirmation goes to the device's own address and port, not by broadcast, and repeats
        // the search sequence at offset 4.
        ASSERT_EQ(sent.bytes.size(), SearchConfirmationSize);
        EXPECT_EQ(readU16(sent.bytes, 4), sequence);
    }
    EXPECT_EQ(confirmations, 2);
    // One answered pass, then three silent ones.
    EXPECT_EQ(broadcastsOfType(1), 4);
}

TEST_F(DeviceSearchTest, ConfirmsByBroadcastInTheOtherMode) {
    fleet.add({.name = "Alpha", .addressNet = ipNet(127, 0, 0, 2)});

    // With byBroadcast set, the request is type 11. Every datagram, the confirmation included,
    // goes by broadcast with the main socket allowed.
    ASSERT_EQ(search(true), 1u);
    EXPECT_TRUE(fleet[0].confirmed);
    EXPECT_TRUE(net.sent.front().mainSocketAllowed);
    EXPECT_EQ(adminMessageType(net.sent.front().bytes), 11);
    for (const SentDatagram& sent : net.sent) {
        EXPECT_TRUE(sent.broadcast);
        EXPECT_TRUE(sent.mainSocketAllowed);
    }
    const auto confirmation = std::find_if(net.sent.begin(), net.sent.end(), [](const SentDatagram& s) {
        return adminMessageType(s.bytes) == 3;
    });
    ASSERT_NE(confirmation, net.sent.end());
    // The name up to and including its terminator, nothing behind it.
    EXPECT_EQ(std::string(confirmation->bytes.begin() + 6, confirmation->bytes.end()),
              std::string("Alpha") + std::string(12, '\0'));
}

TEST_F(DeviceSearchTest, ARepeatedAnswerAddsNoEntryAndTheSearchEndsAfterFifteenSeconds) {
    // Never takes a confirmation, so it answers every pass and no pass is silent.
    fleet.add({.name = "Chatty", .addressNet = ipNet(127, 0, 0, 2), .ignoresConfirmations = true});

    // The device keeps answering, so only the overall limit ends the search, and it may run past
    // that limit by at most one pass.
    ASSERT_EQ(search(), 1u);
    EXPECT_GT(fleet[0].searchAnswers, 100);
    EXPECT_GE(duration, SearchTiming::SearchMs);
    EXPECT_LE(duration, SearchTiming::SearchMs + SearchTiming::PassMs);
}

TEST_F(DeviceSearchTest, PassesWithAnswersDoNotCountAgainstTheSilentPasses) {
    fleet.add({.name = "Early", .addressNet = ipNet(127, 0, 0, 2)});
    fleet.add({.name = "Late", .addressNet = ipNet(127, 0, 0, 3), .missedSearches = 1});

    // Trace: pass 1 gets Early's answer while Late misses the request, and pass 2 gets Late's
    // answer. Passes 3 to 5 are silent, which makes five requests in all.
    ASSERT_EQ(search(), 2u);
    EXPECT_EQ(broadcastsOfType(1), 5);
}

TEST_F(DeviceSearchTest, ASilentSearchTakesThreePassesOfOneAndAHalfSeconds) {
    // Nothing arrives, so each pass waits out its full time on the fake clock and the duration is
    // exact.
    EXPECT_EQ(search(), 0u);
    EXPECT_EQ(duration, 3 * SearchTiming::PassMs);
    EXPECT_EQ(broadcastsOfType(1), 3);
}

TEST_F(DeviceSearchTest, DatagramsThatAreNoAnswerToThisSearchAreIgnored) {
    const std::uint32_t pc = ipNet(127, 0, 0, 1);
    auto wrongMark = searchAnswer(sequence, pc, "Marked", "");
    wrongMark[1] = 0x15;
    auto shorter = searchAnswer(sequence, pc, "Short", "");
    shorter.pop_back();
    auto longer = searchAnswer(sequence, pc, "Long", "");
    longer.push_back(0);
    auto statusType = searchAnswer(sequence, pc, "Status", "");
    statusType[2] = 5;
    const std::vector<std::vector<std::uint8_t>> junk = {
        searchAnswer(sequence + 1, pc, "OtherSearch", ""),
        searchAnswer(sequence, ipNet(10, 0, 0, 9), "OtherPc", ""),
        wrongMark,
        shorter,
        longer,
        statusType,
        {},
        {0x23},
    };
    net.onSend = [&](const SentDatagram& sent) {
        if (adminMessageType(sent.bytes) != 1) return;
        for (const auto& datagram : junk) net.deliver(datagram, ipNet(127, 0, 0, 9), 1);
    };

    EXPECT_EQ(search(), 0u);
    // No pass counted as answered: three silent passes.
    EXPECT_EQ(broadcastsOfType(1), 3);
    EXPECT_GE(duration, 3 * SearchTiming::PassMs);
    // The bound lets each pass run over by up to one receive timeout.
    EXPECT_LE(duration, 3 * (SearchTiming::PassMs + SearchTiming::ReceiveTimeoutMs));
    for (const SentDatagram& sent : net.sent) EXPECT_NE(adminMessageType(sent.bytes), 3);
}

TEST_F(DeviceSearchTest, OneNameAtTwoAddressesIsListedOnceAndReportedAsConflict) {
    // The 1 ms and 2 ms delays fix the order: .5 is known first, and .6 is the one reported as
    // seen.
    fleet.add({.name = "Twin", .addressNet = ipNet(127, 0, 0, 5), .answerDelayMs = 1});
    fleet.add({.name = "Twin", .addressNet = ipNet(127, 0, 0, 6), .answerDelayMs = 2});

    ASSERT_EQ(search(), 1u);
    EXPECT_EQ(entryName(entries[0]), "Twin");
    const IpConflictInfo info = conflicts.last();
    EXPECT_EQ(info.kind, ConflictKind::SameNameOtherAddress);
    EXPECT_EQ(info.seen.name, "Twin");
    EXPECT_EQ(info.seen.addressNet, ipNet(127, 0, 0, 6));
    EXPECT_EQ(info.known.name, "Twin");
    EXPECT_EQ(info.known.addressNet, ipNet(127, 0, 0, 5));
    // Both were confirmed, so neither answers again.
    EXPECT_TRUE(fleet[0].confirmed);
    EXPECT_TRUE(fleet[1].confirmed);
}

TEST_F(DeviceSearchTest, TwoNamesAtOneAddressAreAConflictOfTheFirstKind) {
    fleet.add({.name = "First", .addressNet = ipNet(127, 0, 0, 5), .answerDelayMs = 1});
    fleet.add({.name = "Second", .addressNet = ipNet(127, 0, 0, 5), .answerDelayMs = 2});

    ASSERT_EQ(search(), 1u);
    // The second name heard at the known address is the conflict, and only one entry is listed.
    const IpConflictInfo info = conflicts.last();
    EXPECT_EQ(info.kind, ConflictKind::SameAddressOtherName);
    EXPECT_EQ(info.seen.name, "Second");
    EXPECT_EQ(info.known.name, "First");
    EXPECT_EQ(info.known.addressNet, ipNet(127, 0, 0, 5));

    // The next search starts with a clear report (both devices are confirmed by now).
    search();
    EXPECT_EQ(conflicts.last().kind, ConflictKind::None);
}

TEST_F(DeviceSearchTest, StopsListingAtTheMaximumButClearsOnlyTheGivenEntries) {
    for (unsigned i = 0; i < 5; ++i)
        fleet.add({.name = "Dev" + std::to_string(i), .addressNet = ipNet(127, 0, 0, 10 + i)});
    // Filling with 'x' shows which entries the search wrote. Entry 3 lies beyond the span of three
    // and keeps its fill.
    std::memset(entries.data(), 'x', sizeof entries);

    ASSERT_EQ(search(false, 3), 3u);
    EXPECT_EQ(entryName(entries[2]), "Dev2");
    EXPECT_EQ(entries[3].name[0], 'x');
    // Every device was confirmed all the same.
    for (unsigned i = 0; i < 5; ++i) EXPECT_TRUE(fleet[i].confirmed);
}

TEST_F(DeviceSearchTest, FailuresEndTheSearch) {
    // result points at one of FakeNet's failure fields, so each case makes a different call fail.
    struct Case {
        const char* what;
        std::int32_t FakeNet::*result;
        std::uint32_t expectedEntries;
    } const cases[] = {
        {"broadcast fails", &FakeNet::broadcastResult, 0},
        {"receive fails", &FakeNet::receiveError, 0},
        {"confirmation cannot be sent", &FakeNet::sendToResult, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh clock, net and fleet for each case keep confirmations and sent datagrams from
        // leaking into the next case.
        FakeClock caseClock;
        FakeNet caseNet(caseClock);
        FakeFleet caseFleet(caseNet);
        caseFleet.add({.name = "One", .addressNet = ipNet(127, 0, 0, 2)});
        caseFleet.add({.name = "Two", .addressNet = ipNet(127, 0, 0, 3)});
        caseNet.*c.result = KLTCP_SOCKET_ERROR(10054);
        const std::uint32_t before = caseClock.tickCount();
        // When the confirmation cannot be sent, one of the two devices is already listed. Every
        // failure ends the search within the first pass.
        EXPECT_EQ(searchDevices(caseNet, caseClock, {FakeNet::Registration, 1, false}, entries, conflicts),
                  c.expectedEntries);
        EXPECT_LT(caseClock.tickCount() - before, SearchTiming::PassMs);
    }
}

}  // namespace
}  // namespace kltcp::testing
