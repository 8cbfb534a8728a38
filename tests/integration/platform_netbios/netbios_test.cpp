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
    NCB find = command(NCBFINDNAME);
    putName(find.ncb_callname, "BETA");
    find.ncb_buffer = buffer.data();
    find.ncb_length = static_cast<std::uint16_t>(buffer.size());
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
    const int listen = far->begin("listen SERVER *");

    NCB call = command(NCBCALL);
    putName(call.ncb_callname, "SERVER");
    putName(call.ncb_name, "CLIENT");
    call.ncb_rto = 1;  // 500 ms
    // The listen reaches the far service shortly after the line was sent.
    std::uint8_t rc = NRC_REMTFUL;
    for (int attempt = 0; attempt < 50 && rc == NRC_REMTFUL; ++attempt) rc = Netbios(&call);
    ASSERT_EQ(rc, NRC_GOODRET);
    const std::string listened = far->answer(listen);
    ASSERT_EQ(listened.substr(0, 2), "0 ");
    const std::string farLsn = listened.substr(2);
    const std::uint8_t lsn = call.ncb_lsn;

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

}  // namespace
}  // namespace kvt::test
