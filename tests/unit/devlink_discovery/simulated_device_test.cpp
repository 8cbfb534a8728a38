// The discovery side of the simulated devices, through the simulator's
// dispatch table without sockets: what a device answers, and when it stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/admin_datagram.h"
#include "base/device_name.h"
#include "fake_net.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/fleet.h"
#include "kvt/test/device_in_folder.h"
#include "temp_folder.h"

namespace kltcp::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects every datagram a device sends. send_to ignores the destination and records just as
// reply does, so tests see both kinds in one list, in order.
class Replies final : public kvt::devsim::DatagramOut {
  public:
    void reply(std::span<const std::uint8_t> bytes) override {
        sent.emplace_back(bytes.begin(), bytes.end());
    }
    void send_to(std::uint32_t, std::uint16_t, std::span<const std::uint8_t> bytes) override { reply(bytes); }

    std::vector<Bytes> sent;
};

class SimulatedDeviceTest : public ::testing::Test {
  protected:
    // Each device gets its own subfolder named after it. On failure the error text is reported and
    // the empty pointer is returned.
    std::unique_ptr<kvt::devsim::Device> device(kvt::devsim::DeviceConfig config) {
        const std::filesystem::path files = folder.path() / config.name;
        std::string error;
        auto opened = kvt::test::openDeviceIn(files, std::move(config), error);
        EXPECT_TRUE(opened) << error;
        return opened;
    }
    // The answers of `device` to `request` from the PC at 127.0.0.1 and `pcPort`.
    std::vector<Bytes> send(kvt::devsim::Device& target, const Bytes& request, std::uint16_t pcPort = 50000,
                            bool onBroadcastListener = false) {
        Replies replies;
        kvt::devsim::Datagram datagram;
        datagram.bytes = request;
        datagram.sender_net = ipNet(127, 0, 0, 1);
        datagram.sender_port = pcPort;
        datagram.broadcast = onBroadcastListener;
        // Goes straight through the dispatch table, with no socket. The answers come back in the
        // order the device produced them.
        protocol.handle_datagram(target, datagram, replies);
        return replies.sent;
    }
    static Bytes bytesOf(std::span<const std::uint8_t> span) { return {span.begin(), span.end()}; }
    static std::vector<std::string> names(const std::vector<Bytes>& answers) {
        std::vector<std::string> found;
        for (const Bytes& answer : answers) {
            // Reads the sequence number at offset 4 of each answer and passes it back, so an
            // answer with any number is accepted here. Only its name field, up to 16 bytes, is
            // kept.
            const auto parsed = parseSearchAnswer(answer, readU16(answer, 4));
            EXPECT_TRUE(parsed);
            if (parsed) found.emplace_back(fieldText(parsed->name, 16));
        }
        return found;
    }

    TempFolder folder;
    // The dispatch table is built once per test and shared by every device in it.
    kvt::devsim::Dispatcher protocol = kvt::devsim::device_protocol();
};

TEST_F(SimulatedDeviceTest, AnswersEachSearchPassUntilThePcConfirms) {
    // announce_also makes the device answer a second time under the name Ghost.
    auto dev = device({.name = "Dev1",
                       .long_name = "First",
                       .type = 24,
                       .address_net = ipNet(127, 0, 0, 5),
                       .announce_also = "Ghost"});
    // Uses search sequence number 9.
    const Bytes search = bytesOf(searchRequest(AdminMessage::SearchConfirmedToDevice, 9));
    const auto first = send(*dev, search);
    EXPECT_EQ(names(first), (std::vector<std::string>{"Dev1", "Ghost"}));
    const auto answer = parseSearchAnswer(first[0], 9);
    ASSERT_TRUE(answer);
    // The answer carries the address the request came from.
    EXPECT_EQ(answer->pcAddressNet, ipNet(127, 0, 0, 1));
    EXPECT_EQ(fieldText(answer->longName, 32), "First");

    // The confirmation of Dev1 gets no reply. After it, the same search from the same port is
    // answered only for Ghost, which was never confirmed.
    EXPECT_TRUE(send(*dev, bytesOf(searchConfirmation(9, answer->name))).empty());
    EXPECT_EQ(names(send(*dev, search)), (std::vector<std::string>{"Ghost"}));
    // Another program on the PC searching with the same number still gets answers.
    EXPECT_EQ(names(send(*dev, search, 50001)), (std::vector<std::string>{"Dev1", "Ghost"}));
    // So does the next search of the same program.
    EXPECT_EQ(names(send(*dev, bytesOf(searchRequest(AdminMessage::SearchConfirmedByBroadcast, 10)))).size(),
              2u);
    // Requests too short to carry a sequence number get nothing.
    EXPECT_TRUE(send(*dev, Bytes(search.begin(), search.end() - 1)).empty());
}

TEST_F(SimulatedDeviceTest, StatusRecordComesFromTheFleetSettings) {
    // Each value set here reappears at a fixed offset of the status record below.
    auto dev = device({.name = "Dev1",
                       .long_name = "First device",
                       .type = 24,
                       .address_net = ipNet(127, 0, 0, 5),
                       .build = 40100,
                       .connected_pc = "OTHERPC",
                       .announce_name = "Shown",
                       .attach = true,
                       .year = 2011,
                       .serial = 123456,
                       .family = "u-Nodyra"});
    // A status request gets exactly one answer.
    const auto answers = send(*dev, bytesOf(statusRequest()));
    ASSERT_EQ(answers.size(), 1u);
    const auto record = statusRecordOf(answers[0]);
    ASSERT_TRUE(record);
    // The record's name field shows announce_name, not name.
    EXPECT_EQ(fieldText(*record, 16), "Shown");
    EXPECT_EQ(fieldText(record->subspan(17, 17), 16), "OTHERPC");
    EXPECT_EQ(readU16(*record, 34), 1);
    // Build at offset 38, type at 48, year at 52 and serial at 54. The family text starts at 58,
    // and the long name at 104.
    EXPECT_EQ(readU32(*record, 38), 40100u);
    EXPECT_EQ(readU16(*record, 48), 24);
    EXPECT_EQ(readU16(*record, 52), 2011);
    EXPECT_EQ(readU32(*record, 54), 123456u);
    EXPECT_EQ(fieldText(record->subspan(58, 36), 35), "u-Nodyra");
    // Offset 98 holds 1200, the same value as FakeNet::DevicePort.
    EXPECT_EQ(readU16(*record, 98), 1200);
    EXPECT_EQ(readU16(*record, 102), 1);
    EXPECT_EQ(fieldText(record->subspan(104, 33), 32), "First device");
    // Status requests to an address no device has reach the broadcast listener: no answer.
    EXPECT_TRUE(send(*dev, bytesOf(statusRequest()), 50000, true).empty());
}

TEST_F(SimulatedDeviceTest, AdministrativeStatusAnswersItsOwnNameOnly) {
    auto dev =
        device({.name = "Dev1", .type = 24, .address_net = ipNet(127, 0, 0, 5), .parameter_exchange = true});
    // An administrative status request names a device, and another name gets no answer.
    EXPECT_TRUE(send(*dev, bytesOf(adminStatusRequest("Dev2")), 50000, true).empty());
    // "DEV1" finds Dev1, so the name is compared without regard to case.
    const auto answers = send(*dev, bytesOf(adminStatusRequest("DEV1")), 50000, true);
    ASSERT_EQ(answers.size(), 1u);
    const auto record = adminRecordOf(answers[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(fieldText(*record, 16), "Dev1");
    // Bytes 17 to 20 hold the device address in network order.
    EXPECT_EQ(Bytes(record->begin() + 17, record->begin() + 21), (Bytes{127, 0, 0, 5}));
    EXPECT_EQ((*record)[21], 1);
}

}  // namespace
}  // namespace kltcp::testing
