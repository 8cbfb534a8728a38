// The fault knobs act on real connections and datagrams: set in the fleet
// file, or at run time through the device.
#include <gtest/gtest.h>

#include <chrono>

#include "test_client.h"

namespace kvt::devsim::test {
namespace {

using Clock = std::chrono::steady_clock;
// kSilence is the window used to prove that a suppressed answer does not arrive. It is shorter
// than kAnswerWait because the tests wait out the whole window every time.
constexpr uint32_t kSilence = 300;  // ms in which a dropped answer must not come

// Each test gets the default fleet plus one open TCP connection to KVT-FIX1, and the knobs are
// changed on that device.
class DevsimFaultKnobs : public DefaultFleetTest {
  protected:
    void SetUp() override {
        DefaultFleetTest::SetUp();
        // If the base SetUp failed an assertion, simulator_ may be null, so the fixture stops
        // before dereferencing it.
        if (HasFatalFailure()) return;
        device_ = simulator_->device("KVT-FIX1");
        client_ = TcpClient::connect(device_->address_net(), port_);
        ASSERT_TRUE(client_);
    }
    // Builds a default-constructed FaultKnobs, lets the callback change fields, then passes the
    // whole object to the device. In DatagramDropAndDelay, the second call therefore starts from
    // defaults again, not from drop_datagrams = true.
    void set(void (*change)(FaultKnobs&)) {
        FaultKnobs knobs;
        change(knobs);
        device_->faults().set(knobs);
    }

    const std::vector<uint8_t> data_ = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    Device* device_ = nullptr;
    std::unique_ptr<TcpClient> client_;
};

TEST_F(DevsimFaultKnobs, DropKeepsTheConnectionButNeverAnswers) {
    set([](FaultKnobs& k) { k.drop_answers = true; });
    ASSERT_TRUE(client_->send(echo_request(data_)));
    EXPECT_TRUE(client_->receive(1, kSilence).empty());
    // Empty knobs turn the faults off again, on the same connection.
    device_->faults().set({});
    ASSERT_TRUE(client_->send(echo_request({7})));
    EXPECT_EQ(client_->receive(1, kAnswerWait), std::vector<uint8_t>{7});
    // A further quiet window shows that the dropped answer was discarded, not queued and released
    // later.
    EXPECT_TRUE(client_->receive(1, kSilence).empty());  // nothing of the dropped answer follows
}

TEST_F(DevsimFaultKnobs, DelayHoldsTheAnswerBack) {
    set([](FaultKnobs& k) { k.answer_delay_ms = 400; });
    const auto sent = Clock::now();
    ASSERT_TRUE(client_->send(echo_request(data_)));
    EXPECT_EQ(client_->receive(data_.size(), kAnswerWait), data_);
    // Elapsed time is measured from before the send, so it covers the full 400 ms hold.
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(400));
}

TEST_F(DevsimFaultKnobs, CutClosesAfterThatManyBytes) {
    set([](FaultKnobs& k) { k.cut_after = 3; });
    ASSERT_TRUE(client_->send(echo_request(data_)));
    // With cut_after = 3, only 0x10, 0x20, 0x30 arrive out of the eight echoed bytes, and then the
    // device closes.
    EXPECT_EQ(client_->receive(data_.size(), kAnswerWait),
              std::vector<uint8_t>(data_.begin(), data_.begin() + 3));
    EXPECT_TRUE(client_->closed_within(kAnswerWait));
}

TEST_F(DevsimFaultKnobs, CorruptInvertsTheFirstBytes) {
    set([](FaultKnobs& k) { k.corrupt_bytes = 2; });
    ASSERT_TRUE(client_->send(echo_request(data_)));
    std::vector<uint8_t> expected = data_;
    // XOR with 0xFF inverts every bit: 0x10 becomes 0xEF and 0x20 becomes 0xDF, while bytes 2 to 7
    // stay unchanged.
    expected[0] ^= 0xFF;
    expected[1] ^= 0xFF;
    EXPECT_EQ(client_->receive(data_.size(), kAnswerWait), expected);
}

TEST_F(DevsimFaultKnobs, KnobFromTheFleetFileCutsEveryAnswer) {
    // KVT-ERR1 has answer_cut_after = 0.
    auto client = TcpClient::connect(simulator_->device("KVT-ERR1")->address_net(), port_);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send(echo_request(data_)));
    // A cut after zero bytes means not even the first byte arrives before the close.
    EXPECT_TRUE(client->receive(1, kAnswerWait).empty());
    EXPECT_TRUE(client->closed_within(kAnswerWait));
}

TEST_F(DevsimFaultKnobs, DatagramDropAndDelay) {
    UdpClient udp;
    const std::vector<uint8_t> request = {0x23, 0x14, 0x00, 0x7E};
    set([](FaultKnobs& k) { k.drop_datagrams = true; });
    ASSERT_TRUE(udp.send_to(device_->address_net(), port_, request));
    // receive returns nullopt when nothing arrives within kSilence.
    EXPECT_FALSE(udp.receive(kSilence));

    set([](FaultKnobs& k) { k.datagram_delay_ms = 400; });
    const auto sent = Clock::now();
    ASSERT_TRUE(udp.send_to(device_->address_net(), port_, request));
    // Another device answers at once meanwhile: one late answer holds up no other.
    ASSERT_TRUE(udp.send_to(simulator_->device("KVT-OK1")->address_net(), port_, request));
    const auto first = udp.receive(kAnswerWait);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->from_net, simulator_->device("KVT-OK1")->address_net());
    const auto late = udp.receive(kAnswerWait);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->from_net, device_->address_net());
    // By the time the late answer is read, at least the 400 ms delay has passed since the first
    // send.
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(400));
}

}  // namespace
}  // namespace kvt::devsim::test
