// Broadcast datagrams, receives from any name or session, and cancels of
// commands that wait for the network, between this host and a far host.
#include <gtest/gtest.h>
#include <kvt/netbios.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netbios_fixture.h"
#include "test_network.h"

namespace kvt::test {
namespace {

// The return code of a block that may still be running.
std::uint8_t retcodeOf(NCB& ncb) {
    return __atomic_load_n(&ncb.ncb_retcode, __ATOMIC_ACQUIRE);
}

bool completed(NCB& ncb) {
    return kltcp::test::eventually([&] { return retcodeOf(ncb) != NRC_PENDING; });
}

std::string textOf(const NCB& ncb) {
    return std::string(reinterpret_cast<const char*>(ncb.ncb_buffer), ncb.ncb_length);
}

std::string nameOf(const std::uint8_t* field) {
    std::string text(reinterpret_cast<const char*>(field), NCBNAMSZ);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// An asynchronous command with its buffer; cancelled when it is still
// pending at the end of its scope (a failed check must not leave the library
// writing into a block that is gone).
struct Posted {
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(512);
    NCB ncb{};
    Posted() = default;
    Posted(const Posted&) = delete;
    Posted& operator=(const Posted&) = delete;
    ~Posted() {
        if (retcodeOf(ncb) != NRC_PENDING) return;
        NCB cancel = command(NCBCANCEL);
        cancel.ncb_buffer = reinterpret_cast<std::uint8_t*>(&ncb);
        Netbios(&cancel);
    }
};

// Posts an asynchronous receive of `code` for name number `number`.
void post(Posted& posted, std::uint8_t code, std::uint8_t number) {
    posted.ncb = command(code | ASYNCH);
    posted.ncb.ncb_num = number;
    posted.ncb.ncb_buffer = posted.buffer.data();
    posted.ncb.ncb_length = static_cast<std::uint16_t>(posted.buffer.size());
    ASSERT_EQ(Netbios(&posted.ncb), NRC_GOODRET);
}

// A broadcast datagram reaches every pending broadcast receive: those of the
// far host and both of this host (the sender's own host included), and one
// from the far host reaches this host's.
TEST_F(NetbiosTest, BroadcastDatagramReachesEveryPendingBroadcastReceive) {
    std::uint8_t number = 0;
    ASSERT_EQ(addName("CASTER", false, &number), NRC_GOODRET);
    const std::string farName = far->ask("add LISTENER");
    ASSERT_EQ(farName.substr(0, 2), "0 ");
    const int farReceive = far->begin("bcrecv " + farName.substr(2));
    Posted local[2];
    for (Posted& posted : local) post(posted, NCBDGRECVBC, number);

    // The far receive is posted once its agent thread runs; send until it got one.
    const std::string text = "to-everyone";
    std::string farAnswer;
    for (int attempt = 0; attempt < 20 && farAnswer.empty(); ++attempt) {
        NCB send = command(NCBDGSENDBC);
        send.ncb_num = number;
        send.ncb_buffer = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
        send.ncb_length = static_cast<std::uint16_t>(text.size());
        ASSERT_EQ(Netbios(&send), NRC_GOODRET);
        farAnswer = far->answer(farReceive, std::chrono::milliseconds(500));
    }
    EXPECT_EQ(farAnswer, "0 " + text);
    for (Posted& posted : local) {
        ASSERT_TRUE(completed(posted.ncb));
        EXPECT_EQ(posted.ncb.ncb_retcode, NRC_GOODRET);
        EXPECT_EQ(textOf(posted.ncb), text);
        EXPECT_EQ(nameOf(posted.ncb.ncb_callname), "CASTER");
    }

    Posted back;
    post(back, NCBDGRECVBC, number);
    EXPECT_EQ(far->ask("bcsend " + farName.substr(2) + " from-far"), "0");
    ASSERT_TRUE(completed(back.ncb));
    EXPECT_EQ(textOf(back.ncb), "from-far");
    EXPECT_EQ(nameOf(back.ncb.ncb_callname), "LISTENER");

    // A datagram to a name is no broadcast: the broadcast receive waits on.
    Posted waiting;
    post(waiting, NCBDGRECVBC, number);
    const std::string farNumber = farName.substr(2);
    EXPECT_EQ(far->ask("dgsend " + farNumber + " CASTER direct"), "0");
    Posted direct;
    post(direct, NCBDGRECV, number);
    EXPECT_EQ(far->ask("dgsend " + farNumber + " CASTER direct"), "0");
    ASSERT_TRUE(completed(direct.ncb));
    EXPECT_EQ(textOf(direct.ncb), "direct");
    EXPECT_EQ(retcodeOf(waiting.ncb), NRC_PENDING);
    NCB cancel = command(NCBCANCEL);
    cancel.ncb_buffer = reinterpret_cast<std::uint8_t*>(&waiting.ncb);
    EXPECT_EQ(Netbios(&cancel), NRC_GOODRET);
    EXPECT_EQ(waiting.ncb.ncb_retcode, NRC_CMDCAN);
}

// A datagram receive for any name (number 0xFF) takes a datagram to any of
// the program's names and tells which one it was.
TEST_F(NetbiosTest, DatagramReceiveForAnyNameTellsTheName) {
    std::uint8_t first = 0, second = 0;
    ASSERT_EQ(addName("FIRSTNAME", false, &first), NRC_GOODRET);
    ASSERT_EQ(addName("SECONDNAME", false, &second), NRC_GOODRET);
    const std::string farName = far->ask("add POSTER");
    ASSERT_EQ(farName.substr(0, 2), "0 ");
    Posted any;
    post(any, NCBDGRECV, 0xFF);
    EXPECT_EQ(far->ask("dgsend " + farName.substr(2) + " SECONDNAME for-second"), "0");
    ASSERT_TRUE(completed(any.ncb));
    EXPECT_EQ(any.ncb.ncb_retcode, NRC_GOODRET);
    EXPECT_EQ(any.ncb.ncb_num, second);
    EXPECT_EQ(textOf(any.ncb), "for-second");
    EXPECT_EQ(nameOf(any.ncb.ncb_callname), "POSTER");
}

// A receive from any session takes the message of whichever session has one,
// for one name or for all, and reports the session that the peer closed.
TEST_F(NetbiosTest, ReceiveFromAnySessionTakesTheSessionThatHasData) {
    ASSERT_EQ(far->ask("add SERVER").substr(0, 2), "0 ");
    std::uint8_t client = 0;
    ASSERT_EQ(addName("CLIENT", false, &client), NRC_GOODRET);
    std::uint8_t lsn[2] = {};
    std::string farLsn[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(callFar("CLIENT", "SERVER", 0, 0, &lsn[i], &farLsn[i]));

    struct Case {
        std::uint8_t number;  // name number asked for
        int session;          // the far session that sends
        std::size_t size;
    };
    for (const Case& c : {Case{0xFF, 1, 3000}, Case{client, 0, 700}}) {
        Posted any;
        any.buffer.resize(4000);
        post(any, NCBRECVANY, c.number);
        EXPECT_EQ(far->ask("send " + farLsn[c.session] + " " + std::to_string(c.size)), "0");
        ASSERT_TRUE(completed(any.ncb));
        EXPECT_EQ(any.ncb.ncb_retcode, NRC_GOODRET);
        EXPECT_EQ(any.ncb.ncb_lsn, lsn[c.session]);
        EXPECT_EQ(any.ncb.ncb_num, client);
        EXPECT_EQ(std::vector<std::uint8_t>(any.buffer.begin(), any.buffer.begin() + any.ncb.ncb_length),
                  pattern(c.size));
    }

    Posted closed;
    post(closed, NCBRECVANY, 0xFF);
    EXPECT_EQ(far->ask("hangup " + farLsn[0]), "0");
    ASSERT_TRUE(completed(closed.ncb));
    EXPECT_EQ(closed.ncb.ncb_retcode, NRC_SCLOSED);
    EXPECT_EQ(closed.ncb.ncb_lsn, lsn[0]);
}

// Commands that wait for the network end at once with "command cancelled"
// when cancelled, and the cancel itself succeeds.
TEST_F(NetbiosTest, CancelEndsCommandsThatWaitForTheNetwork) {
    std::uint8_t number = 0;
    ASSERT_EQ(addName("PATIENT", false, &number), NRC_GOODRET);
    struct Case {
        const char* what;
        std::uint8_t code;
    };
    for (const Case& c : {Case{"find name", NCBFINDNAME}, Case{"call", NCBCALL}, Case{"receive any", NCBRECVANY},
                          Case{"broadcast receive", NCBDGRECVBC}, Case{"datagram receive", NCBDGRECV}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> buffer(600);
        NCB waiting = askAbout(c.code | ASYNCH, "NOBODY", buffer);
        putName(waiting.ncb_name, "PATIENT");
        waiting.ncb_num = number;
        ASSERT_EQ(Netbios(&waiting), NRC_GOODRET);
        NCB cancel = command(NCBCANCEL);
        cancel.ncb_buffer = reinterpret_cast<std::uint8_t*>(&waiting);
        EXPECT_EQ(Netbios(&cancel), NRC_GOODRET);
        EXPECT_EQ(waiting.ncb_retcode, NRC_CMDCAN);
    }
}

// Sessions that send nothing get keep-alives from their far end (here every
// second), and they are no messages: a receive still times out, and a
// receive from any session goes on waiting on all sessions (also on one
// without receive time-out) until a message comes.
TEST_F(NetbiosTest, IdleSessionsGetKeepAlivesThatAreNoMessages) {
    setenv("KVT_NETBIOS_KEEPALIVE_S", "1", 1);
    far = std::make_unique<NetbiosHost>("nbport2", "10.79.0.3/24");  // read by the new far program
    std::string error;
    ASSERT_TRUE(far->start(Bridge, error)) << error;
    unsetenv("KVT_NETBIOS_KEEPALIVE_S");
    ASSERT_EQ(far->ask("add QUIET").substr(0, 2), "0 ");
    ASSERT_EQ(addName("WATCHER", false, nullptr), NRC_GOODRET);
    std::uint8_t lsn[2] = {};
    std::string farLsn[2];
    ASSERT_TRUE(callFar("WATCHER", "QUIET", 0, 0, &lsn[0], &farLsn[0]));  // no receive time-out
    ASSERT_TRUE(callFar("WATCHER", "QUIET", 1, 0, &lsn[1], &farLsn[1]));

    // The fewest bytes one of our session ends received: the positive answer
    // (4), then 4 per keep-alive.
    const auto fewest = [] {
        const std::string lines = outputHere("ss -tinH dst 10.79.0.3 dport = :139");
        long least = -1;
        for (auto at = lines.find("bytes_received:"); at != std::string::npos;
             at = lines.find("bytes_received:", at + 1)) {
            const long bytes = std::strtol(lines.c_str() + at + 15, nullptr, 10);
            least = least < 0 ? bytes : std::min(least, bytes);
        }
        return least;
    };
    EXPECT_TRUE(kltcp::test::eventually([&] { return fewest() >= 12; }));
    std::uint8_t in[100];
    NCB receive = command(NCBRECV);
    receive.ncb_lsn = lsn[1];
    receive.ncb_buffer = in;
    receive.ncb_length = sizeof in;
    EXPECT_EQ(Netbios(&receive), NRC_CMDTMO);

    Posted any;
    post(any, NCBRECVANY, 0xFF);
    const long seen = fewest();
    EXPECT_TRUE(kltcp::test::eventually([&] { return fewest() >= seen + 8; }));
    EXPECT_EQ(retcodeOf(any.ncb), NRC_PENDING);
    EXPECT_EQ(far->ask("send " + farLsn[1] + " 100"), "0");
    ASSERT_TRUE(completed(any.ncb));
    EXPECT_EQ(any.ncb.ncb_retcode, NRC_GOODRET);
    EXPECT_EQ(any.ncb.ncb_lsn, lsn[1]);
    EXPECT_EQ(any.ncb.ncb_length, 100);
}

}  // namespace
}  // namespace kvt::test
