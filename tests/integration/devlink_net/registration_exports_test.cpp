// Registrations and datagrams through the exports of libkltcp20, over real
// sockets inside the private network namespace: a plain UDP socket of the test
// plays the devices' port.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "test_network.h"

namespace kltcp::test {
namespace {

// All bits set, that is -1 as an unsigned value; the exports store it as the handle before
// anything can fail.
constexpr std::uint32_t NoHandle = 0xFFFFFFFFu;

// The 16-byte socket address of NetReceiveDatagram.
struct SenderAddress {
    std::int16_t family;
    std::uint16_t portNet;
    std::uint32_t addressNet;
    char zero[8];
};
// The exports write exactly 16 bytes, so the struct must have no padding or extra fields.
static_assert(sizeof(SenderAddress) == 16);

std::uint16_t hostPort(std::uint16_t portNet) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&portNet);
    // The bytes are read in memory order, where network order puts the high byte first, so the
    // result does not depend on the host's byte order: port 1200 is stored as 0x04 0xB0 and
    // becomes 0x04 << 8 | 0xB0 = 1200.
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

TEST(Registration, HandlesCountFromZeroAndStartAgainWhenAllAreGone) {
    KVT_REQUIRE_ISOLATED();
    std::uint32_t first = NoHandle;
    std::uint32_t second = NoHandle;
    ASSERT_EQ(KLTCP_RegisterToNet("1200", &first), KLTCP_OK);
    ASSERT_EQ(KLTCP_RegisterToNet("1200", &second), KLTCP_OK);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);

    // Freeing handle 0 while handle 1 still exists does not let 0 be handed out again; the next
    // handle is 2.
    EXPECT_EQ(KLTCP_UnRegisterFromNet(first), KLTCP_OK);
    std::uint32_t third = NoHandle;
    ASSERT_EQ(KLTCP_RegisterToNet("1200", &third), KLTCP_OK);
    EXPECT_EQ(third, 2u) << "handles start again only when no registration is left";
    EXPECT_EQ(KLTCP_UnRegisterFromNet(second), KLTCP_OK);
    EXPECT_EQ(KLTCP_UnRegisterFromNet(third), KLTCP_OK);

    // With every registration gone, numbering starts at 0 again.
    std::uint32_t again = NoHandle;
    ASSERT_EQ(KLTCP_RegisterToNet("1200", &again), KLTCP_OK);
    EXPECT_EQ(again, 0u);
    EXPECT_EQ(KLTCP_UnRegisterFromNet(again), KLTCP_OK);
}

TEST(Registration, UnregisteringAnUnknownHandleSucceeds) {
    KVT_REQUIRE_ISOLATED();
    // Neither a handle that was never issued nor NoHandle is an error for unregistering.
    EXPECT_EQ(KLTCP_UnRegisterFromNet(4711), KLTCP_OK);
    EXPECT_EQ(KLTCP_UnRegisterFromNet(NoHandle), KLTCP_OK);
}

TEST(Registration, RefusesMissingArgumentsAndPortZero) {
    KVT_REQUIRE_ISOLATED();
    struct Case {
        const char* portText;
        std::int32_t expected;
    };
    const Case cases[] = {
        {nullptr, KLTCP_ERR_NULLARG},
        {"0", KLTCP_ERR_NOPORT},
        {"01200", KLTCP_ERR_NOPORT},  // does not read back: looked up as a service name, unknown
        {"no-such-service-kvt", KLTCP_ERR_NOPORT},
        {"", KLTCP_ERR_NOPORT},
    };
    for (const Case& c : cases) {
        // Starting at 7 shows that the export overwrites the handle with NoHandle even when it
        // refuses the arguments.
        std::uint32_t handle = 7;
        EXPECT_EQ(KLTCP_RegisterToNet(c.portText, &handle), c.expected)
            << (c.portText ? c.portText : "(null)");
        EXPECT_EQ(handle, NoHandle) << "the handle is set to -1 first";
    }
    // A null handle pointer is refused even when the port text is valid.
    EXPECT_EQ(KLTCP_RegisterToNet("1200", nullptr), KLTCP_ERR_NULLARG);
}

// A registration for the devices' port of a plain UDP socket of the test.
class RegisteredTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVT_REQUIRE_ISOLATED();
        // Port 0 means the test's socket failed to bind, and registering for it would be refused.
        ASSERT_NE(devices.port(), 0);
        ASSERT_EQ(KLTCP_RegisterToNet(devices.portText().c_str(), &handle), KLTCP_OK);
    }
    void TearDown() override {
        if (handle != NoHandle) {
            EXPECT_EQ(KLTCP_UnRegisterFromNet(handle), KLTCP_OK);
        }
    }

    // Broadcasts `text` and returns the first copy the devices' socket sees.
    std::optional<Datagram> broadcastAndCatch(const std::string& text) {
        EXPECT_EQ(NetSendDatagram(handle, text.data(), static_cast<std::uint32_t>(text.size())), KLTCP_OK);
        // The first copy that arrives within 5 s, or nothing.
        return devices.receive(5000);
    }

    TestUdpSocket devices;
    std::uint32_t handle = NoHandle;
};

TEST_F(RegisteredTest, BroadcastReachesThePortAndAnswersComeBackWithTheirSender) {
    const auto request = broadcastAndCatch("search");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->data, "search");

    // Answer the PC's 127.0.0.1 socket, as a device answers the request's source.
    ASSERT_TRUE(devices.sendTo(addressNet(127, 0, 0, 1), request->fromPort, "answer"));
    std::array<char, 64> buffer{};
    std::uint16_t received = 0;
    SenderAddress sender{};
    // The length is passed in as the room available and read back as the number of bytes written.
    std::uint32_t senderLength = sizeof sender;
    ASSERT_EQ(
        NetReceiveDatagram(handle, buffer.data(), buffer.size(), &received, &sender, &senderLength, 5000),
        KLTCP_OK);
    EXPECT_EQ(std::string(buffer.data(), received), "answer");
    EXPECT_EQ(senderLength, 16u);
    // Family 2 is AF_INET, so the address and port fields follow the sockaddr_in layout.
    EXPECT_EQ(sender.family, 2);
    EXPECT_EQ(sender.addressNet, addressNet(127, 0, 0, 1));
    EXPECT_EQ(hostPort(sender.portNet), devices.port());
}

TEST_F(RegisteredTest, ReceiveTimesOutWhenNothingComes) {
    std::array<char, 16> buffer{};
    // Starting at 99 shows that a time-out still stores 0 as the received length.
    std::uint16_t received = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NetReceiveDatagram(handle, buffer.data(), buffer.size(), &received, nullptr, nullptr, 100),
              KLTCP_ERR_TIMEOUT);
    // 95 ms rather than 100 leaves some slack for timer resolution.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
    EXPECT_EQ(received, 0);
}

// Any host can send an empty datagram to the registration's port. It is taken
// and dropped: the answer behind it still arrives, and a caller that waits for
// answers until its deadline (as a search does) waits, not spins.
TEST_F(RegisteredTest, AnEmptyDatagramNeitherHidesAnswersNorEndsWaitsEarly) {
    const auto request = broadcastAndCatch("status?");
    ASSERT_TRUE(request.has_value());
    const std::uint32_t pc = addressNet(127, 0, 0, 1);
    std::array<char, 64> buffer{};
    std::uint16_t received = 0;

    // The empty datagram is queued ahead of the answer; the receive must drop it and go on to
    // return "answer".
    ASSERT_TRUE(devices.sendTo(pc, request->fromPort, ""));
    ASSERT_TRUE(devices.sendTo(pc, request->fromPort, "answer"));
    ASSERT_EQ(NetReceiveDatagram(handle, buffer.data(), buffer.size(), &received, nullptr, nullptr, 5000),
              KLTCP_OK);
    EXPECT_EQ(std::string(buffer.data(), received), "answer");

    ASSERT_TRUE(devices.sendTo(pc, request->fromPort, ""));
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(300);
    int receives = 0;
    std::int32_t status = KLTCP_OK;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        status = NetReceiveDatagram(handle, buffer.data(), buffer.size(), &received, nullptr, nullptr,
                                    static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 1)));
        ++receives;
        if (status != KLTCP_ERR_TIMEOUT) break;
    }
    EXPECT_EQ(status, KLTCP_ERR_TIMEOUT);
    // Each call waits for the time remaining, so a few calls cover the 300 ms; a receive that
    // returned at once on the empty datagram would loop many more times.
    EXPECT_LE(receives, 3) << "each receive waits for its time-out";

    // The empty datagram has been consumed, so a later real datagram comes through as usual.
    ASSERT_TRUE(devices.sendTo(pc, request->fromPort, "later"));
    ASSERT_EQ(NetReceiveDatagram(handle, buffer.data(), buffer.size(), &received, nullptr, nullptr, 5000),
              KLTCP_OK);
    EXPECT_EQ(std::string(buffer.data(), received), "later");
}

TEST_F(RegisteredTest, SenderAddressIsCopiedOnlyWhereTheCallerMadeRoom) {
    const auto request = broadcastAndCatch("port?");
    ASSERT_TRUE(request.has_value());

    struct Case {
        const char* name;
        bool giveSender;
        bool giveLength;
        std::uint32_t length;
        std::uint32_t expectedLength;
        bool expectCopied;
    };
    const Case cases[] = {
        {"room for 16 bytes", true, true, 16, 16, true},
        {"more room: set to 16", true, true, 64, 16, true},
        {"15 bytes: untouched", true, true, 15, 15, false},
        {"length without address: set to 0", false, true, 16, 0, false},
        {"address without length: untouched", true, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One datagram per case, so that each receive below gets exactly one.
        ASSERT_TRUE(devices.sendTo(addressNet(127, 0, 0, 1), request->fromPort, "x"));
        std::array<char, 8> buffer{};
        std::uint16_t received = 0;
        SenderAddress sender;
        // The 0xAB fill marks bytes the export left alone: an untouched address reads 0xABABABAB.
        std::memset(&sender, 0xAB, sizeof sender);
        std::uint32_t length = c.length;
        ASSERT_EQ(
            NetReceiveDatagram(handle, buffer.data(), buffer.size(), &received,
                               c.giveSender ? &sender : nullptr, c.giveLength ? &length : nullptr, 5000),
            KLTCP_OK);
        EXPECT_EQ(received, 1);
        if (c.giveLength) {
            EXPECT_EQ(length, c.expectedLength);
        }
        if (c.expectCopied) {
            EXPECT_EQ(sender.addressNet, addressNet(127, 0, 0, 1));
        } else {
            EXPECT_EQ(sender.addressNet, 0xABABABABu);
        }
    }
}

TEST_F(RegisteredTest, DatagramArgumentsAreCheckedBeforeAnyTransfer) {
    std::array<char, 8> buffer{};
    std::uint16_t received = 99;
    EXPECT_EQ(NetReceiveDatagram(handle, buffer.data(), buffer.size(), nullptr, nullptr, nullptr, 0),
              KLTCP_ERR_NULLARG);
    // A null buffer is refused, yet `received` is still set to 0.
    EXPECT_EQ(NetReceiveDatagram(handle, nullptr, 8, &received, nullptr, nullptr, 0), KLTCP_ERR_NULLARG);
    EXPECT_EQ(received, 0);
    received = 99;
    // An unknown registration is reported only after the argument checks, and the received length
    // is still cleared.
    EXPECT_EQ(NetReceiveDatagram(handle + 100, buffer.data(), buffer.size(), &received, nullptr, nullptr, 0),
              KLTCP_ERR_NOREG);
    EXPECT_EQ(received, 0) << "the received length is always stored";

    EXPECT_EQ(NetSendDatagram(handle, nullptr, 4), KLTCP_ERR_NULLARG);
    // A length of 0 is out of range even though the data pointer is valid.
    EXPECT_EQ(NetSendDatagram(handle, "data", 0), KLTCP_ERR_RANGE);
    EXPECT_EQ(NetSendDatagram(handle + 100, "data", 4), KLTCP_ERR_NOREG);
    // A time-out of 0 checks that none of the refused sends put anything on the wire.
    EXPECT_FALSE(devices.receive(0).has_value()) << "nothing was sent";
}

}  // namespace
}  // namespace kltcp::test
