// The session fault knobs of a device in NetBIOS mode: answers to a request
// code withheld or late a number of times, and sessions hung up after a
// number of requests.
#include "kvt/devsim/device.h"
#include "kvt/devsim/netbios_mode.h"
#include "nb_client.h"

namespace kvt::test {
namespace {

constexpr const char* Name = "u-Nodyra07000001";

class NbSessionFaultTest : public NbDeviceTest {};

TEST_F(NbSessionFaultTest, LateAnswerTimesTheReceiveOutThenArrives) {
    start(nbDevice(Name, 2, "netbios_late_code = 1\nnetbios_late_ms = 1200\nnetbios_late_times = 1"));
    const std::uint8_t lsn = open(Name, 1);  // receives time out after 500 ms
    ASSERT_EQ(client->request(lsn, 1, 0, 0, 1), NRC_GOODRET);
    EXPECT_EQ(client->receive(lsn).code, NRC_CMDTMO);
    EXPECT_EQ(client->receive(lsn).code, NRC_CMDTMO);
    Received late = client->receive(lsn);
    EXPECT_EQ(late.code, NRC_GOODRET);
    EXPECT_EQ(late.bytes.size(), 2u);
    // Counted down: the next answer is on time.
    ASSERT_EQ(client->request(lsn, 1, 0, 0, 1), NRC_GOODRET);
    EXPECT_EQ(client->receive(lsn).code, NRC_GOODRET);
    EXPECT_FALSE(device(Name).faults().get().netbios.late_code.has_value());
}

TEST_F(NbSessionFaultTest, SilentCodeIsServedButNotAnswered) {
    start(nbDevice(Name, 2, "netbios_silent_code = 0x17\nnetbios_silent_times = 2"));
    const std::uint8_t lsn = open(Name, 1);
    for (int time = 0; time < 2; ++time) {
        ASSERT_EQ(client->request(lsn, 0x17, 0x10, 0, 1, wordsAsBytes({0x4242})), NRC_GOODRET);
        EXPECT_EQ(client->receive(lsn).code, NRC_CMDTMO) << time;
    }
    EXPECT_EQ(device(Name).memory().peek(0x10), 0x4242);  // served all the same
    ASSERT_EQ(client->request(lsn, 0x17, 0x10, 0, 1, wordsAsBytes({0x4343})), NRC_GOODRET);
    EXPECT_EQ(client->receive(lsn).bytes, wordsAsBytes({0}));
    // Other codes were never touched.
    ASSERT_EQ(client->request(lsn, 1, 0x10, 0, 1), NRC_GOODRET);
    EXPECT_EQ(client->receive(lsn).bytes, wordsAsBytes({0x4343}));
}

TEST_F(NbSessionFaultTest, SessionIsHungUpAfterItsRequests) {
    start(nbDevice(Name, 2, "netbios_hangup_after = 2"));
    const std::uint8_t lsn = open(Name, 4);
    for (int request = 0; request < 2; ++request) {
        ASSERT_EQ(client->request(lsn, 0x0C, 0, 0, 0), NRC_GOODRET);
        EXPECT_EQ(client->receive(lsn).code, NRC_GOODRET) << request;
    }
    ASSERT_EQ(client->request(lsn, 0x0C, 0, 0, 0), NRC_GOODRET);
    EXPECT_EQ(client->receive(lsn).code, NRC_SCLOSED);
    client->hangUp(lsn);
    // Set at run time: 0 breaks a session at its first request.
    devsim::FaultKnobs knobs = device(Name).faults().get();
    knobs.netbios.hangup_after = 0;
    device(Name).faults().set(knobs);
    const std::uint8_t next = open(Name, 4);
    ASSERT_EQ(client->request(next, 0x0C, 0, 0, 0), NRC_GOODRET);
    EXPECT_EQ(client->receive(next).code, NRC_SCLOSED);
    client->hangUp(next);
}

}  // namespace
}  // namespace kvt::test
