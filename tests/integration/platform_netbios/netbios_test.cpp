// The NetBIOS entry point between two hosts: this test process on a bridge of
// the private namespace, and an agent program on a host of its own behind a
// veth pair, each with its host's NetBIOS service. Names, datagrams and
// sessions cross the link; broadcast timings are shortened through the
// service's settings.
#include <gtest/gtest.h>
#include <kvt/netbios.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <kvt/posix_net.h>

#include <cstdio>

#include "netbios_fixture.h"
#include "netbios_host.h"
#include "device_host.h"
#include "test_network.h"

namespace kvt::test {
namespace {

TEST_F(NetbiosTest, NamesAreRegisteredDefendedAndFound) {
    std::uint8_t number = 0;
    ASSERT_EQ(addName("ALPHA", false, &number), NRC_GOODRET);
    EXPECT_GE(number, 2);
    EXPECT_EQ(far->ask("add ALPHA"), "13 0");  // defended across the link
    EXPECT_EQ(far->ask("add BETA").substr(0, 2), "0 ");
    EXPECT_EQ(addName("BETA", false, nullptr), NRC_DUPNAME);

    std::vector<std::uint8_t> buffer(600);
    NCB find = askAbout(NCBFINDNAME, "BETA", buffer);
    ASSERT_EQ(Netbios(&find), NRC_GOODRET);
    FIND_NAME_HEADER header;
    std::memcpy(&header, buffer.data(), sizeof header);
    EXPECT_EQ(header.node_count, 1);
    EXPECT_EQ(header.unique_group, 0);
    FIND_NAME_BUFFER owner;
    std::memcpy(&owner, buffer.data() + sizeof header, sizeof owner);
    EXPECT_EQ(owner.source_addr[2], 10);
    EXPECT_EQ(owner.source_addr[5], 2);

    putName(find.ncb_callname, "NOBODY");
    find.ncb_length = static_cast<std::uint16_t>(buffer.size());
    EXPECT_EQ(Netbios(&find), NRC_NOCALL);
    EXPECT_EQ(far->ask("find ALPHA"), "0 1 0");

    // Deleting releases the name: the far host may take it now.
    NCB remove = command(NCBDELNAME);
    putName(remove.ncb_name, "ALPHA");
    ASSERT_EQ(Netbios(&remove), NRC_GOODRET);
    EXPECT_EQ(far->ask("add ALPHA").substr(0, 2), "0 ");
}

TEST_F(NetbiosTest, GroupDatagramReachesMembersOnBothHosts) {
    std::uint8_t group = 0, sender = 0;
    ASSERT_EQ(addName("TEAM", true, &group), NRC_GOODRET);
    ASSERT_EQ(addName("SENDER", false, &sender), NRC_GOODRET);
    const std::string farGroup = far->ask("group TEAM");
    ASSERT_EQ(farGroup.substr(0, 2), "0 ");
    const int farReceive = far->begin("dgrecv " + farGroup.substr(2));

    std::vector<std::uint8_t> received(512);
    NCB receive = command(NCBDGRECV | ASYNCH);
    receive.ncb_num = group;
    receive.ncb_buffer = received.data();
    receive.ncb_length = static_cast<std::uint16_t>(received.size());
    ASSERT_EQ(Netbios(&receive), NRC_GOODRET);
    EXPECT_EQ(receive.ncb_retcode, NRC_PENDING);

    // The far receive is posted once its agent thread runs; send until it got one.
    std::string farAnswer;
    const std::string text = "hello-team";
    for (int attempt = 0; attempt < 20 && farAnswer.empty(); ++attempt) {
        NCB send = command(NCBDGSEND);
        send.ncb_num = sender;
        putName(send.ncb_callname, "TEAM");
        send.ncb_buffer = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
        send.ncb_length = static_cast<std::uint16_t>(text.size());
        ASSERT_EQ(Netbios(&send), NRC_GOODRET);
        farAnswer = far->answer(farReceive, std::chrono::milliseconds(500));
    }
    EXPECT_EQ(farAnswer, "0 hello-team");
    ASSERT_TRUE(kltcp::test::eventually([&] { return __atomic_load_n(&receive.ncb_retcode, __ATOMIC_ACQUIRE) != NRC_PENDING; }));
    EXPECT_EQ(receive.ncb_retcode, NRC_GOODRET);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(received.data()), receive.ncb_length), text);
    std::uint8_t expectedSource[16];
    putName(expectedSource, "SENDER");
    EXPECT_EQ(std::memcmp(receive.ncb_callname, expectedSource, 16), 0);
}

TEST_F(NetbiosTest, CancelEndsAPendingDatagramReceive) {
    std::uint8_t number = 0;
    ASSERT_EQ(addName("WAITER", false, &number), NRC_GOODRET);
    std::uint8_t buffer[64];
    NCB receive = command(NCBDGRECV | ASYNCH);
    receive.ncb_num = number;
    receive.ncb_buffer = buffer;
    receive.ncb_length = sizeof buffer;
    ASSERT_EQ(Netbios(&receive), NRC_GOODRET);
    NCB cancel = command(NCBCANCEL);
    cancel.ncb_buffer = reinterpret_cast<std::uint8_t*>(&receive);
    EXPECT_EQ(Netbios(&cancel), NRC_GOODRET);
    EXPECT_EQ(receive.ncb_retcode, NRC_CMDCAN);
    // A block that is no longer pending cannot be cancelled.
    EXPECT_EQ(Netbios(&cancel), NRC_CANOCCR);
}

TEST_F(NetbiosTest, SessionCarriesMessagesBothWaysUntilHangUp) {
    ASSERT_EQ(far->ask("add SERVER").substr(0, 2), "0 ");
    ASSERT_EQ(addName("CLIENT", false, nullptr), NRC_GOODRET);
    std::uint8_t lsn = 0;
    std::string farLsn;
    ASSERT_TRUE(callFar("CLIENT", "SERVER", 1, 0, &lsn, &farLsn));  // receive time-out 500 ms

    // A message of many segments, whole on the far side.
    auto big = pattern(60000);
    NCB send = command(NCBSEND);
    send.ncb_lsn = lsn;
    send.ncb_buffer = big.data();
    send.ncb_length = static_cast<std::uint16_t>(big.size());
    const int farReceive = far->begin("recv " + farLsn + " 65535");
    ASSERT_EQ(Netbios(&send), NRC_GOODRET);
    EXPECT_EQ(far->answer(farReceive), "0 60000 " + std::to_string(hashOf(big)));

    // A chained send arrives as one message.
    auto first = pattern(3000), second = pattern(5000);
    NCB chained = command(NCBCHAINSEND);
    chained.ncb_lsn = lsn;
    chained.ncb_buffer = first.data();
    chained.ncb_length = 3000;
    const std::uint16_t secondLength = 5000;
    std::uint8_t* secondData = second.data();
    std::memcpy(chained.ncb_callname, &secondLength, 2);
    std::memcpy(chained.ncb_callname + 2, &secondData, sizeof secondData);
    const int chainedReceive = far->begin("recv " + farLsn + " 65535");
    ASSERT_EQ(Netbios(&chained), NRC_GOODRET);
    std::vector<std::uint8_t> joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(far->answer(chainedReceive), "0 8000 " + std::to_string(hashOf(joined)));

    // Nothing arrives: time-out, and the session goes on.
    std::vector<std::uint8_t> in(2000);
    NCB receive = command(NCBRECV);
    receive.ncb_lsn = lsn;
    receive.ncb_buffer = in.data();
    receive.ncb_length = static_cast<std::uint16_t>(in.size());
    EXPECT_EQ(Netbios(&receive), NRC_CMDTMO);

    // A message larger than the buffer comes in parts.
    EXPECT_EQ(far->ask("send " + farLsn + " 5000"), "0");
    receive.ncb_length = 2000;
    EXPECT_EQ(Netbios(&receive), NRC_INCOMP);
    EXPECT_EQ(receive.ncb_length, 2000);
    std::vector<std::uint8_t> got(in.begin(), in.begin() + 2000);
    receive.ncb_length = 2000;
    EXPECT_EQ(Netbios(&receive), NRC_INCOMP);
    got.insert(got.end(), in.begin(), in.begin() + 2000);
    receive.ncb_length = 2000;
    EXPECT_EQ(Netbios(&receive), NRC_GOODRET);
    EXPECT_EQ(receive.ncb_length, 1000);
    got.insert(got.end(), in.begin(), in.begin() + 1000);
    EXPECT_EQ(got, pattern(5000));

    // The far side hangs up: the next receive here reports the closed session.
    EXPECT_EQ(far->ask("hangup " + farLsn), "0");
    receive.ncb_length = 2000;
    receive.ncb_rto = 0;
    EXPECT_EQ(Netbios(&receive), NRC_SCLOSED);
    NCB hangUp = command(NCBHANGUP);
    hangUp.ncb_lsn = lsn;
    EXPECT_EQ(Netbios(&hangUp), NRC_SCLOSED);
    EXPECT_EQ(Netbios(&hangUp), NRC_SNUMOUT);
}

TEST_F(NetbiosTest, AdaptersAreListedWithTheirSizes) {
    std::uint8_t list[256] = {};
    NCB enumerate = command(NCBENUM);
    enumerate.ncb_buffer = list;
    enumerate.ncb_length = sizeof list;
    ASSERT_EQ(Netbios(&enumerate), NRC_GOODRET);
    ASSERT_EQ(list[0], 1);  // the bridge; loopback is no adapter
    EXPECT_EQ(list[1], 0);

    std::uint8_t number = 0;
    ASSERT_EQ(addName("STATUS", false, &number), NRC_GOODRET);
    std::vector<std::uint8_t> buffer(600);
    NCB status = askAbout(NCBASTAT, "*", buffer);
    ASSERT_EQ(Netbios(&status), NRC_GOODRET);
    ADAPTER_STATUS header;
    std::memcpy(&header, buffer.data(), sizeof header);
    EXPECT_EQ(header.max_dgram_size, 512);
    EXPECT_EQ(header.max_sess_pkt_size, 1460);
    ASSERT_EQ(header.name_count, 1);
    NAME_BUFFER name;
    std::memcpy(&name, buffer.data() + sizeof header, sizeof name);
    EXPECT_EQ(name.name_num, number);
    EXPECT_EQ(name.name_flags, REGISTERED | UNIQUE_NAME);
    // A buffer too small for the record takes what fits.
    status.ncb_length = 20;
    EXPECT_EQ(Netbios(&status), NRC_INCOMP);

    NCB wrongAdapter = command(NCBADDNAME);
    wrongAdapter.ncb_lana_num = 9;
    putName(wrongAdapter.ncb_name, "NOWHERE");
    EXPECT_EQ(Netbios(&wrongAdapter), NRC_BRIDGE);
    EXPECT_EQ(Netbios(nullptr), NRC_BADDR);
}

// A far program that stops reading fills one session; its sends time out and
// end it, while a second session to the same program goes on. Hanging up here
// ends the far side's receive with "session closed".
TEST_F(NetbiosTest, StalledPeerHoldsUpOnlyItsOwnSession) {
    ASSERT_EQ(far->ask("add SINK").substr(0, 2), "0 ");
    ASSERT_EQ(addName("SOURCE", false, nullptr), NRC_GOODRET);
    std::uint8_t lsn[2] = {};
    std::string farLsn[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(callFar("SOURCE", "SINK", 0, 2, &lsn[i], &farLsn[i]));  // send: 1 s
    auto chunk = pattern(60000);
    NCB send = command(NCBSEND);
    send.ncb_lsn = lsn[0];
    send.ncb_buffer = chunk.data();
    send.ncb_length = static_cast<std::uint16_t>(chunk.size());
    std::uint8_t rc = NRC_GOODRET;
    for (int i = 0; i < 1000 && rc == NRC_GOODRET; ++i) rc = Netbios(&send);
    EXPECT_EQ(rc, NRC_CMDTMO);
    EXPECT_EQ(Netbios(&send), NRC_SABORT);  // the timed-out send ended the session

    const int farReceive = far->begin("recv " + farLsn[1] + " 65535");
    NCB other = command(NCBSEND);
    other.ncb_lsn = lsn[1];
    other.ncb_buffer = chunk.data();
    other.ncb_length = 1000;
    EXPECT_EQ(Netbios(&other), NRC_GOODRET);
    std::vector<std::uint8_t> first(chunk.begin(), chunk.begin() + 1000);
    EXPECT_EQ(far->answer(farReceive), "0 1000 " + std::to_string(hashOf(first)));

    const int pending = far->begin("recv " + farLsn[1] + " 100");
    NCB hangUp = command(NCBHANGUP);
    hangUp.ncb_lsn = lsn[1];
    EXPECT_EQ(Netbios(&hangUp), NRC_GOODRET);
    EXPECT_EQ(far->answer(pending).substr(0, 2), "10");
    hangUp.ncb_lsn = lsn[0];
    EXPECT_EQ(Netbios(&hangUp), NRC_SABORT);
}

// The adapter's interface is made again (same address, new interface index)
// while the service runs: requests arriving on it are answered at once, not
// only after the service's next periodic look at the interfaces.
TEST_F(NetbiosTest, InterfaceMadeAgainIsServedAtOnce) {
    ASSERT_EQ(addName("REBORN", false, nullptr), NRC_GOODRET);
    ASSERT_TRUE(makeBridge("nbport1"));
    EXPECT_EQ(far->ask("find REBORN"), "0 1 0");
    EXPECT_EQ(far->ask("add REBORN"), "13 0");
}

// Hostile packets to this host's service: compression loops, counts beyond
// the packet, empty packets, a flood of registrations and answers nobody asked
// for, fragments, and session requests that never complete. The service keeps
// answering: names are still found and calls still reach a listen.
TEST_F(NetbiosTest, HostilePacketsLeaveTheServiceAnswering) {
    ASSERT_EQ(addName("STEADY", false, nullptr), NRC_GOODRET);
    const std::uint32_t service = kltcp::test::addressNet(10, 79, 0, 1);
    const int udp = kvt_sock_open(KVT_SOCK_DGRAM);
    ASSERT_GE(udp, 0);
    using Bytes = std::vector<std::uint8_t>;
    const std::vector<Bytes> names = {
        {},
        {0x12, 0x34, 0x01, 0x10, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0xC0, 0x0C, 0, 0x20, 0, 1},
        {0x12, 0x34, 0x85, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF},
        {0x12, 0x34, 0x01, 0x10, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 64},
        {0xAB, 0xCD, 0xAD, 0x86, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0xC0, 0x0C},
    };
    for (const Bytes& packet : names) kvt_sock_sendto(udp, packet.data(), packet.size(), service, 137);
    for (int i = 0; i < 2000; ++i) {
        // Registrations of many names and negative answers with made-up ids.
        char text[16];
        std::snprintf(text, sizeof text, "FLOOD%d", i);
        std::uint8_t name[16];
        putName(name, text);
        Bytes packet = {std::uint8_t(i >> 8), std::uint8_t(i), std::uint8_t(i % 2 ? 0x29 : 0xAD), std::uint8_t(i % 2 ? 0x10 : 0x86),
                        0, std::uint8_t(i % 2), 0, std::uint8_t(1 - i % 2), 0, 0, 0, std::uint8_t(i % 2)};
        packet.push_back(32);
        for (std::uint8_t byte : name) {
            packet.push_back(std::uint8_t('A' + (byte >> 4)));
            packet.push_back(std::uint8_t('A' + (byte & 15)));
        }
        packet.insert(packet.end(), {0, 0, 0x20, 0, 1});
        if (i % 2) packet.insert(packet.end(), {0xC0, 0x0C, 0, 0x20, 0, 1, 0, 0, 0, 0, 0, 6, 0, 0, 10, 79, 0, 9});
        kvt_sock_sendto(udp, packet.data(), packet.size(), service, 137);
    }
    const Bytes fragment = {0x10, 0x01, 0, 1, 10, 79, 0, 9, 0, 138, 0xFF, 0xFF, 0, 0};
    kvt_sock_sendto(udp, fragment.data(), fragment.size(), service, 138);
    kvt_sock_close(udp);

    std::vector<int> stalled;
    for (int i = 0; i < 8; ++i) {
        const int fd = kvt_sock_open(KVT_SOCK_STREAM);
        ASSERT_EQ(kvt_sock_connect(fd, service, 139), 0);
        const std::uint8_t announced[4] = {0x81, 0x00, 0x01, 0x00};  // a request that never arrives
        kvt_sock_send(fd, announced, sizeof announced);
        stalled.push_back(fd);
    }

    EXPECT_EQ(far->ask("find STEADY"), "0 1 0");
    NCB listen = command(NCBLISTEN | ASYNCH);
    putName(listen.ncb_name, "STEADY");
    putName(listen.ncb_callname, "*");
    ASSERT_EQ(Netbios(&listen), NRC_GOODRET);
    ASSERT_EQ(far->ask("add CALLER").substr(0, 2), "0 ");
    EXPECT_EQ(far->ask("call CALLER STEADY").substr(0, 2), "0 ");
    EXPECT_TRUE(kltcp::test::eventually([&] { return __atomic_load_n(&listen.ncb_retcode, __ATOMIC_ACQUIRE) == NRC_GOODRET; }));
    for (int fd : stalled) kvt_sock_close(fd);
}

}  // namespace
}  // namespace kvt::test
