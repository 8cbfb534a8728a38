// The status of a device by name: the sources in turn, what the resolver
// learns, and the status exchanges themselves, on a fake network and clock.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include <cstring>
#include <map>
#include <string>

#include "base/address_text.h"
#include "base/device_name.h"
#include "discovery/host_name_lookup.h"
#include "discovery/status_lookup.h"
#include "fake_devices.h"

namespace kltcp::testing {
namespace {

// A host-name lookup without DNS. It records each name asked, moves the fake clock by delayMs so a
// lookup can be slow, and finds only names in addresses.
class FakeHostNames final : public HostNameLookup {
  public:
    explicit FakeHostNames(FakeClock& clock) : clock_(clock) {}
    std::optional<std::uint32_t> addressOf(const std::string& name) override {
        lookups.push_back(name);
        clock_.advance(delayMs);
        const auto found = addresses.find(name);
        return found == addresses.end() ? std::nullopt : std::optional(found->second);
    }

    std::map<std::string, std::uint32_t> addresses;
    std::vector<std::string> lookups;
    std::uint32_t delayMs = 0;

  private:
    FakeClock& clock_;
};

// Two attempts of 100 ms keep failed lookups short on the fake clock.
const Attempts TwoShortAttempts{2, 100};

// The fleet answers on the fake network. The resolver has no file, and the lookup uses the fake
// host names.
class StatusLookupTest : public ::testing::Test {
  protected:
    // A resolver without file, holding `section` of `name` as a resolver text.
    void resolverHolds(const std::string& name, const std::string& text) {
        resolver.takeOverText(name, text);
    }
    // Builds a fresh StatusLookup for each call over the same net, clock, resolver and hosts. What
    // the resolver learns therefore carries over between calls in one test.
    std::int32_t lookUp(const std::string& name, const Attempts& attempts = TwoShortAttempts) {
        status = {};
        return StatusLookup(net, clock, resolver, hosts)
            .getStatus(FakeNet::Registration, name, attempts, status);
    }
    // Counts sent datagrams by administrative type. Per the checks below, type 4 is a status
    // request to an address and type 20 a broadcast by name.
    int sentOfType(std::uint16_t type) const {
        int count = 0;
        for (const auto& sent : net.sent) count += adminMessageType(sent.bytes) == type;
        return count;
    }

    FakeClock clock;
    FakeNet net{clock};
    FakeFleet fleet{net};
    FakeHostNames hosts{clock};
    NameResolver resolver{"", clock};
    DeviceStatus status;
};

TEST_F(StatusLookupTest, EachSourceIsTriedInTurnAndReported) {
    const std::uint32_t device = ipNet(127, 0, 0, 5);
    struct Case {
        const char* what;
        std::string name;
        std::string resolverText;  // of the name
        std::map<std::string, std::uint32_t> hostNames;
        ResolveSource expected;
    } const cases[] = {
        {"address text", "127.0.0.5", "", {}, ResolveSource::AddressText},
        {"last known address",
         "Dev",
         "[Dev]\r\nalias=devhost\r\nlastknownip=127.0.0.5\r\n",
         {},
         ResolveSource::LastKnownAddress},
        {"alias that is an address", "Dev", "[Dev]\r\nalias=127.0.0.5\r\n", {}, ResolveSource::AliasAddress},
        {"alias resolved as host name",
         "Dev",
         "[Dev]\r\nalias=devhost\r\n",
         {{"devhost", device}},
         ResolveSource::AliasHostName},
        {"name resolved as host name", "Dev", "", {{"Dev", device}}, ResolveSource::NameHostName},
        {"administrative broadcast", "Dev", "", {}, ResolveSource::AdminBroadcast},
        {"stale last known address",
         "Dev",
         "[Dev]\r\nalias=devhost\r\nlastknownip=127.0.0.9\r\n",
         {},
         ResolveSource::AdminBroadcast},
    };
    // Each case builds its own clock, network, fleet, host names and resolver, so nothing learned
    // in one case reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock caseClock;
        FakeNet caseNet(caseClock);
        FakeFleet caseFleet(caseNet);
        caseFleet.add({.name = "Dev", .addressNet = device});
        FakeHostNames caseHosts(caseClock);
        caseHosts.addresses = c.hostNames;
        NameResolver caseResolver("", caseClock);
        // An empty text leaves no entry for Dev, so those cases start with nothing known.
        caseResolver.takeOverText("Dev", c.resolverText);

        DeviceStatus found;
        ASSERT_EQ(StatusLookup(caseNet, caseClock, caseResolver, caseHosts)
                      .getStatus(FakeNet::Registration, c.name, TwoShortAttempts, found),
                  KLTCP_OK);
        EXPECT_EQ(found.source, c.expected);
        EXPECT_EQ(found.addressNet, device);
        EXPECT_EQ(fieldText(found.record, 16), "Dev");
    }
}

TEST_F(StatusLookupTest, AnAddressTextIsAskedAloneAndItsFailureReturned) {
    fleet.add({.name = "Dev", .addressNet = ipNet(127, 0, 0, 5)});
    // No device is at 127.0.0.6. An address text is asked directly and its time-out is returned,
    // rather than falling back to other sources.
    EXPECT_EQ(lookUp("127.0.0.6"), KLTCP_ERR_TIMEOUT);
    // One request per attempt, both to that address only.
    EXPECT_EQ(sentOfType(4), 2);   // both attempts, to that address only
    EXPECT_EQ(sentOfType(20), 0);  // no broadcast by name
    EXPECT_TRUE(hosts.lookups.empty());
}

TEST_F(StatusLookupTest, ADeviceAskedByAddressIsRememberedUnderItsOwnName) {
    fleet.add({.name = "Dev", .addressNet = ipNet(127, 0, 0, 5)});
    ASSERT_EQ(lookUp("127.0.0.5"), KLTCP_OK);
    // The entry is stored under the name in the record, with the address text as both alias and
    // last known address.
    EXPECT_EQ(resolver.entryOf("Dev"), (ResolverEntry{"127.0.0.5", "127.0.0.5"}));
}

TEST_F(StatusLookupTest, ADeviceAskedByAHostNameKeepsThatNameAsAlias) {
    fleet.add({.name = "Dev", .addressNet = ipNet(127, 0, 0, 5)});
    hosts.addresses["rack7.lab"] = ipNet(127, 0, 0, 5);
    // The name rack7.lab is found only as a host name.
    ASSERT_EQ(lookUp("rack7.lab"), KLTCP_OK);
    EXPECT_EQ(status.source, ResolveSource::NameHostName);
    EXPECT_EQ(resolver.entryOf("Dev"), (ResolverEntry{"rack7.lab", "127.0.0.5"}));

    // Asked by its own name, it is found at the last known address; names
    // of sections are exact, so another case finds no entry.
    ASSERT_EQ(lookUp("Dev"), KLTCP_OK);
    EXPECT_EQ(status.source, ResolveSource::LastKnownAddress);
    // The entry exists only under "Dev", so the lower-case name finds none.
    EXPECT_EQ(resolver.entryOf("dev"), ResolverEntry{});
}

TEST_F(StatusLookupTest, AStaleLastKnownAddressIsReplacedOrDeleted) {
    resolverHolds("Dev", "[Dev]\r\nalias=devhost\r\nlastknownip=127.0.0.9\r\n");
    // The last known address .9 and both host lookups fail, and so does the broadcast, because no
    // device exists yet.
    EXPECT_EQ(lookUp("Dev"), KLTCP_ERR_UNRESOLVED);
    // The stale address is dropped and the alias kept.
    EXPECT_EQ(resolver.entryOf("Dev"), (ResolverEntry{"devhost", ""}));
    // The alias is looked up as a host name before the name itself.
    EXPECT_EQ(hosts.lookups, (std::vector<std::string>{"devhost", "Dev"}));

    resolverHolds("Dev", "[Dev]\r\nalias=devhost\r\nlastknownip=127.0.0.9\r\n");
    // The device now answers at .6 and is found by broadcast. Its new address replaces the stale
    // one.
    fleet.add({.name = "Dev", .addressNet = ipNet(127, 0, 0, 6)});
    ASSERT_EQ(lookUp("Dev"), KLTCP_OK);
    EXPECT_EQ(status.source, ResolveSource::AdminBroadcast);
    EXPECT_EQ(resolver.entryOf("Dev"), (ResolverEntry{"devhost", "127.0.0.6"}));
}

// A device once asked for by its address keeps that address in the resolver;
// when the devices later change places, the device now at that address is not
// the one asked for unless no source finds the device by its name.
TEST_F(StatusLookupTest, TheDeviceWithTheNameWinsOverAnotherAtTheRememberedAddress) {
    const std::uint32_t first = ipNet(127, 0, 0, 5);
    const std::uint32_t second = ipNet(127, 0, 0, 6);
    struct Case {
        const char* what;
        std::string newNameOfTheFirst;  // empty: the devices swap addresses instead
        std::string expectedName;
        std::uint32_t expectedAddress;
        ResolveSource expectedSource;
        ResolverEntry expectedEntry;  // of "DevA" afterwards
    } const cases[] = {
        {"swapped", "", "DevA", second, ResolveSource::AdminBroadcast, {"127.0.0.5", "127.0.0.6"}},
        {"renamed", "DevC", "DevC", first, ResolveSource::LastKnownAddress, {"127.0.0.5", "127.0.0.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock caseClock;
        FakeNet caseNet(caseClock);
        FakeFleet caseFleet(caseNet);
        caseFleet.add({.name = "DevA", .addressNet = first});
        caseFleet.add({.name = "DevB", .addressNet = second});
        FakeHostNames caseHosts(caseClock);
        NameResolver caseResolver("", caseClock);
        StatusLookup lookup(caseNet, caseClock, caseResolver, caseHosts);
        DeviceStatus found;
        ASSERT_EQ(lookup.getStatus(FakeNet::Registration, "127.0.0.5", TwoShortAttempts, found), KLTCP_OK);
        ASSERT_EQ(caseResolver.entryOf("DevA"), (ResolverEntry{"127.0.0.5", "127.0.0.5"}));

        if (c.newNameOfTheFirst.empty()) {
            // Fleet entries are indexed in the order added. Here DevA and DevB exchange addresses.
            std::swap(caseFleet[0].addressNet, caseFleet[1].addressNet);
        } else {
            caseFleet[0].name = c.newNameOfTheFirst;
        }
        found = {};
        ASSERT_EQ(lookup.getStatus(FakeNet::Registration, "DevA", TwoShortAttempts, found), KLTCP_OK);
        // Swapped: DevB now answers at .5 but is not DevA, so the broadcast finds DevA at .6 and
        // only the last known address changes. Renamed: no device is named DevA, so DevC at the
        // remembered address is taken and the entry stays.
        EXPECT_EQ(fieldText(found.record, 16), c.expectedName);
        EXPECT_EQ(found.addressNet, c.expectedAddress);
        EXPECT_EQ(found.source, c.expectedSource);
        EXPECT_EQ(caseResolver.entryOf("DevA"), c.expectedEntry);
    }
}

TEST_F(StatusLookupTest, TheRecordNameEndsAtItsSixteenthByte) {
    net.onSend = [&](const SentDatagram& sent) {
        // Answers every status request with a name of 17 'N' bytes, sent from the address asked.
        if (adminMessageType(sent.bytes) == 4) net.deliver(statusAnswer(std::string(17, 'N')), sent.toNet);
    };
    ASSERT_EQ(lookUp("127.0.0.5"), KLTCP_OK);
    // Byte 16 of the record is zero, so the stored name is 16 'N's.
    EXPECT_EQ(status.record[16], 0);
    EXPECT_EQ(resolver.entryOf(std::string(16, 'N')).alias, "127.0.0.5");
}

TEST(StatusAttempts, LimitsOfAttemptsAndTimeOut) {
    struct Case {
        Attempts attempts;
        std::int32_t expected;
    } const cases[] = {
        {{1, 60000}, KLTCP_OK},      {{1, 60001}, KLTCP_ERR_ARG},        {{20, 3000}, KLTCP_OK},
        {{21, 3000}, KLTCP_ERR_ARG}, {{21, 1}, KLTCP_ERR_ARG},           {{2, 30001}, KLTCP_ERR_ARG},
        {{0, 0}, KLTCP_OK},          {{20, 0xFFFFFFFFu}, KLTCP_ERR_ARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkStatusAttempts(c.attempts), c.expected)
            << c.attempts.count << " x " << c.attempts.timeoutMs;
    }
}

class StatusQueryTest : public ::testing::Test {
  protected:
    std::int32_t query(AnswerMatch match, const Attempts& attempts = {3, 1000}) {
        // Elapsed time is measured on the fake clock, which moves only through waits for answers.
        start = clock.tickCount();
        const StatusQuery q{FakeNet::Registration, ipNet(127, 0, 0, 5), "dev", match, attempts};
        const std::int32_t code = queryStatus(net, clock, q, record);
        elapsed = clock.tickCount() - start;
        return code;
    }

    FakeClock clock;
    FakeNet net{clock};
    std::array<std::uint8_t, StatusRecordSize> record{};
    std::uint32_t start = 0;
    std::uint32_t elapsed = 0;
};

TEST_F(StatusQueryTest, AnAnswerFromAnotherAddressCountsOnlyByName) {
    net.onSend = [&](const SentDatagram&) { net.deliver(statusAnswer("DEV more"), ipNet(127, 0, 0, 6), 10); };
    // By address alone, the three attempts of 1000 ms run out.
    EXPECT_EQ(query(AnswerMatch::ByAddress), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(query(AnswerMatch::ByNameOrAddress), KLTCP_OK);
    EXPECT_EQ(fieldText(record, 16), "DEV more");
}

TEST_F(StatusQueryTest, SkippedDatagramsDoNotStretchTheAttempt) {
    // Every request is followed by a stream of useless datagrams, 10 ms apart.
    net.onSend = [&](const SentDatagram&) {
        // Odd-numbered datagrams are status answers with byte 2 set to 21. Even-numbered ones are
        // 203 zero bytes. 500 of them, 10 ms apart, span 5000 ms from each send.
        auto otherType = statusAnswer("dev");
        otherType[2] = 21;
        for (std::uint32_t i = 1; i <= 500; ++i) {
            net.deliver(i % 2 ? otherType : std::vector<std::uint8_t>(203, 0), ipNet(127, 0, 0, 5), 10 * i);
        }
    };
    EXPECT_EQ(query(AnswerMatch::ByNameOrAddress), KLTCP_ERR_TIMEOUT);
    EXPECT_EQ(net.sent.size(), 3u);
    // Each attempt keeps its 1000 ms deadline from its start, not from the last skipped datagram,
    // so three attempts take no more than 3000 ms plus a small margin.
    EXPECT_LE(elapsed, 3 * 1000u + 30);
}

TEST_F(StatusQueryTest, LaterAttemptsMayBringTheAnswer) {
    net.onSend = [&](const SentDatagram& sent) {
        EXPECT_EQ(sent.toNet, ipNet(127, 0, 0, 5));
        EXPECT_EQ(sent.toPort, FakeNet::DevicePort);
        // Only the third request is answered, 5 ms after it. The time spent is two full time-outs
        // plus 5, that is 2005 ms.
        if (net.sent.size() == 3) net.deliver(statusAnswer("Dev"), sent.toNet, 5);
    };
    EXPECT_EQ(query(AnswerMatch::ByAddress), KLTCP_OK);
    EXPECT_EQ(elapsed, 2 * 1000u + 5);
}

TEST_F(StatusQueryTest, ErrorsOtherThanTimeOutsEndAtOnce) {
    // A send failure is returned at once, unchanged.
    net.sendToResult = KLTCP_SOCKET_ERROR(10065);
    EXPECT_EQ(query(AnswerMatch::ByAddress), KLTCP_SOCKET_ERROR(10065));
    net.sendToResult = 0;
    // A receive error other than a time-out ends the query with that error.
    net.receiveError = KLTCP_ERR_SYNC;
    EXPECT_EQ(query(AnswerMatch::ByAddress), KLTCP_ERR_SYNC);
    // With zero attempts the result is a time-out.
    EXPECT_EQ(query(AnswerMatch::ByAddress, {0, 1000}), KLTCP_ERR_TIMEOUT);
}

TEST_F(StatusQueryTest, AdminStatusTakesTheNamedAnswerAndNotesItsSender) {
    net.onSend = [&](const SentDatagram& sent) {
        // The request is a broadcast that may use the main socket.
        EXPECT_TRUE(sent.broadcast);
        EXPECT_TRUE(sent.mainSocketAllowed);
        // The first answer, from .4, names another device and is skipped. The second, from .8,
        // matches "dev".
        net.deliver(adminAnswer("Other"), ipNet(127, 0, 0, 4), 1);
        net.deliver(adminAnswer("DEV and more"), ipNet(127, 0, 0, 8), 2);
    };
    std::array<std::uint8_t, AdminRecordSize> admin{};
    ASSERT_EQ(adminStatusByName(net, clock, FakeNet::Registration, "dev", {2, 500}, admin), KLTCP_OK);
    std::uint32_t sender = 0;
    // The address field at AdminAddressAt holds the sender of the answer taken, 127.0.0.8.
    std::memcpy(&sender, admin.data() + AdminAddressAt, 4);
    EXPECT_EQ(sender, ipNet(127, 0, 0, 8));
    EXPECT_EQ(adminStatusByName(net, clock, FakeNet::Registration, "nobody", {2, 500}, admin),
              KLTCP_ERR_TIMEOUT);
}

TEST(HostNameResolution, AFailureAfterMoreThanTenSecondsMakesLaterLookupsFailAtOnce) {
    FakeClock clock;
    FakeHostNames hosts(clock);
    NameResolver resolver("", clock);
    hosts.addresses["known"] = ipNet(127, 0, 0, 5);

    // A slow lookup that succeeds gives no verdict. A failure taking exactly SlowHostLookupMs is
    // not too slow either.
    hosts.delayMs = SlowHostLookupMs + 1;  // slow, but successful: no verdict
    EXPECT_TRUE(resolveHostName(hosts, clock, resolver, "known"));
    hosts.delayMs = SlowHostLookupMs;  // failing, but not slower than the limit
    EXPECT_FALSE(resolveHostName(hosts, clock, resolver, "unknown"));
    EXPECT_FALSE(resolver.hostLookupSlow());

    // Only a failure that takes longer than SlowHostLookupMs marks host lookups as slow in the
    // resolver.
    hosts.delayMs = SlowHostLookupMs + 1;
    EXPECT_FALSE(resolveHostName(hosts, clock, resolver, "unknown"));
    EXPECT_TRUE(resolver.hostLookupSlow());
    hosts.lookups.clear();
    // Once the resolver is marked, even a known name fails without asking the host names at all.
    EXPECT_FALSE(resolveHostName(hosts, clock, resolver, "known"));
    EXPECT_TRUE(hosts.lookups.empty());
}

}  // namespace
}  // namespace kltcp::testing
