// Devices in NetBIOS mode on the network: their names and the group, the
// search with its acknowledgement, the status datagram's layout and the
// cancel datagram.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/netbios_mode.h"
#include "kvt/test/simulator_on_free_port.h"
#include "nb_client.h"
#include "test_network.h"

namespace kvt::test {
namespace {

using kltcp::test::eventually;

// Returns bytes [at, at + size) as a string. Unlike u16At, these iterators are not range-checked,
// so the answer must be long enough.
std::string field(const Bytes& bytes, std::size_t at, std::size_t size) {
    return std::string(bytes.begin() + at, bytes.begin() + at + size);
}

// Pads or cuts `text` to `size`. For example, padded("MEASURE-PC", 16, ' ') adds six spaces.
std::string padded(const std::string& text, std::size_t size, char pad) {
    std::string out = text;
    out.resize(size, pad);
    return out;
}

class NbNamesTest : public NbDeviceTest {};

TEST_F(NbNamesTest, NamesAndTheGroupAreRegisteredAndReleased) {
    // Sets up two devices in NetBIOS mode and a third, TCPONLY, without netbios = yes, whose name
    // must stay unregistered.
    start(nbDevice("u-Nodyra07000001", 2) + nbDevice("u-Nodyra07000002", 3) +
          "[device]\nname = TCPONLY\ntype = 23\naddress = 127.0.0.4\n");
    std::vector<std::uint8_t> buffer(600);
    // NCBFINDNAME asks the network for a name. The header in the answer buffer tells a unique name
    // (0) from a group name (1).
    const auto find = [&](const std::string& name) {
        NCB ncb{};
        ncb.ncb_command = NCBFINDNAME;
        const auto padded = nbName(name);
        std::memcpy(ncb.ncb_callname, padded.data(), NCBNAMSZ);
        ncb.ncb_buffer = buffer.data();
        ncb.ncb_length = static_cast<std::uint16_t>(buffer.size());
        const std::uint8_t code = Netbios(&ncb);
        FIND_NAME_HEADER header{};
        // Only the header is copied out of the byte buffer; the name entries behind it are not
        // examined.
        std::memcpy(&header, buffer.data(), sizeof header);
        return std::make_pair(code, header);
    };
    for (const char* name : {"u-Nodyra07000001", "u-Nodyra07000002"}) {
        const auto [code, header] = find(name);
        EXPECT_EQ(code, NRC_GOODRET) << name;
        EXPECT_EQ(header.unique_group, 0) << name;
    }
    const auto [groupCode, group] = find(devsim::kNetbiosGroupName);
    EXPECT_EQ(groupCode, NRC_GOODRET);
    EXPECT_EQ(group.unique_group, 1);
    EXPECT_EQ(find("TCPONLY").first, NRC_NOCALL);  // not in NetBIOS mode

    // Another program may take a device's name once the simulator stopped.
    simulator->stop();
    // The add succeeding shows that stop() released the device's name.
    NbClient successor("u-Nodyra07000001");
    EXPECT_EQ(successor.add(), NRC_GOODRET);
}

TEST_F(NbNamesTest, NameTakenOnTheNetworkStopsTheStart) {
    // This client holds the name before any simulator exists, so registering it for the device has
    // to fail.
    NbClient holder("u-Nodyra07000009");
    ASSERT_EQ(holder.add(), NRC_GOODRET);
    devsim::FleetError fleetError;
    auto fleet = devsim::parse_fleet(nbDevice("u-Nodyra07000009", 2), fleetError);
    ASSERT_TRUE(fleet) << fleetError.text();
    // The simulator is built directly rather than through start(), because start() asserts
    // success. Its log lines are discarded.
    devsim::Simulator refused(*fleet, devsim::device_protocol(), {.port = randomHighPort(), .log = [](std::string_view) {}});
    std::string error;
    EXPECT_FALSE(refused.start(error));
    EXPECT_NE(error.find("u-Nodyra07000009"), std::string::npos) << error;
    // The error text must name both the device and the return code that stopped the start.
    EXPECT_NE(error.find("return code 13"), std::string::npos) << error;
}

TEST_F(NbNamesTest, SearchIsAnsweredByEveryDeviceUntilAcknowledged) {
    start(nbDevice("u-Nodyra07000001", 2, "long_name = First device") +
          nbDevice("u-Nodyra07000002", 3, "long_name = Second device") + nbDevice("u-Nodyra07000003", 4));
    // The search goes to the group name, so each of the three devices gets it.
    ASSERT_EQ(client->sendDatagram(devsim::kNetbiosGroupName, {devsim::kSearchDatagram}), NRC_GOODRET);
    std::map<std::string, std::string> found;
    int answers = 0;
    // Each receive waits up to 1000 ms for at most 50 bytes. The loop ends on the first receive
    // that fails or once all three names have answered.
    for (Received answer = client->receiveDatagram(1000, 50); answer.code == NRC_GOODRET;
         answer = client->receiveDatagram(1000, 50)) {
        ++answers;
        ASSERT_EQ(answer.bytes.size(), devsim::kSearchAnswerSize);
        EXPECT_EQ(answer.bytes[0], devsim::kSearchDatagram);
        EXPECT_EQ(field(answer.bytes, 1, 16), answer.sender);  // the name it answers from
        // Bytes 1..16 hold the name and bytes 17..48 the 32-byte long name. The map is keyed by
        // name, so a repeated answer just overwrites its entry.
        found[field(answer.bytes, 1, 16)] = field(answer.bytes, 17, 32);
        // Each answer is acknowledged at once so that device stops repeating it.
        client->sendDatagram(answer.sender, {devsim::kSearchAckDatagram});
        if (found.size() == 3) break;
    }
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(found["u-Nodyra07000001"], padded("First device", 32, '\0'));
    EXPECT_EQ(found["u-Nodyra07000002"], padded("Second device", 32, '\0'));
    // A device without long_name answers with its own name as the long name, zero-padded to 32
    // bytes.
    EXPECT_EQ(found["u-Nodyra07000003"], padded("u-Nodyra07000003", 32, '\0'));
    // Acknowledged answers stop: nothing more comes.
    EXPECT_EQ(client->receiveDatagram(3 * devsim::kSearchRepeatMs, 50).code, NRC_CMDCAN);

    // Without the acknowledgement the answer comes again.
    ASSERT_EQ(client->sendDatagram("u-Nodyra07000001", {devsim::kSearchDatagram}), NRC_GOODRET);
    // The unacknowledged answer repeats, so a second one arrives within a second.
    EXPECT_EQ(client->receiveDatagram(1000, 50).code, NRC_GOODRET);
    EXPECT_EQ(client->receiveDatagram(1000, 50).code, NRC_GOODRET);
    // The acknowledge is sent last so the device stops repeating before the test ends.
    client->sendDatagram("u-Nodyra07000001", {devsim::kSearchAckDatagram});
}

TEST_F(NbNamesTest, StatusAnswerCarriesTheDeviceValuesAtTheirOffsets) {
    start(nbDevice("u-Nodyra07000001", 2,
                   "build = 305419896\nconnected_pc = MEASURE-PC\nstatus_word32 = 3735928559\n"
                   "status_word16 = 4660\nyear = 2007\nserial = 123456\nfamily = u-Nodyra family\nrun_state = 7") +
          nbDevice("u-Nodyra07000002", 3));
    // askDatagram posts its receive before sending, so the answer cannot arrive before anything
    // listens for it.
    const Received answer = client->askDatagram("u-Nodyra07000001", {devsim::kStatusDatagram});
    ASSERT_EQ(answer.code, NRC_GOODRET);
    ASSERT_EQ(answer.bytes.size(), devsim::kStatusAnswerSize);
    const auto sender = nbName("u-Nodyra07000001");
    // The sender is the full 16-byte space-padded name, not the bare text.
    EXPECT_EQ(answer.sender, std::string(sender.begin(), sender.end()));
    struct Case {
        const char* what;
        std::size_t at, size;
        std::uint32_t value;
    };
    // Two-byte fields are read with u16At and four-byte ones with u32At, both little-endian. For
    // example, the device type at offset 45 is the 23 that nbDevice writes.
    const Case cases[] = {
        {"answer code", 1, 2, 0x0019},      {"software version", 7, 4, 305419896}, {"connected", 15, 2, 4},
        {"device word 32", 41, 4, 3735928559}, {"device type", 45, 2, 23},            {"device word 16", 47, 2, 4660},
        {"year", 49, 2, 2007},              {"serial", 51, 4, 123456},             {"run state", 93, 2, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.size == 2 ? u16At(answer.bytes, c.at) : u32At(answer.bytes, c.at), c.value) << c.what;
    }
    // The PC name is space-padded, while the family is zero-padded.
    EXPECT_EQ(field(answer.bytes, 23, 16), padded("MEASURE-PC", 16, ' '));
    EXPECT_EQ(field(answer.bytes, 55, 36), padded("u-Nodyra family", 36, '\0'));

    // A free device: connected word 0, no PC name.
    const Received free = client->askDatagram("u-Nodyra07000002", {devsim::kStatusDatagram});
    ASSERT_EQ(free.code, NRC_GOODRET);
    EXPECT_EQ(u16At(free.bytes, 15), 0);
    // Without connected_pc the field is 16 zero bytes, not spaces.
    EXPECT_EQ(field(free.bytes, 23, 16), std::string(16, '\0'));
}

TEST_F(NbNamesTest, DatagramKnobsSilenceAndDelayTheAnswers) {
    start(nbDevice("u-Nodyra07000001", 2, "datagram_drop = yes") +
          nbDevice("u-Nodyra07000002", 3, "datagram_delay_ms = 400"));
    EXPECT_EQ(client->askDatagram("u-Nodyra07000001", {devsim::kStatusDatagram}, 500).code, NRC_CMDCAN);
    // With datagram_delay_ms = 400, a 100 ms wait times out while the 2000 ms wait below gets the
    // answer.
    EXPECT_EQ(client->askDatagram("u-Nodyra07000002", {devsim::kStatusDatagram}, 100).code, NRC_CMDCAN);
    EXPECT_EQ(client->askDatagram("u-Nodyra07000002", {devsim::kStatusDatagram}, 2000).code, NRC_GOODRET);
    // Unknown datagram codes get no answer.
    EXPECT_EQ(client->askDatagram("u-Nodyra07000002", {0x42}, 800).code, NRC_CMDCAN);
}

TEST_F(NbNamesTest, CancelDatagramEndsTheSessionsOfItsSender) {
    start(nbDevice("u-Nodyra07000001", 2));
    // Cancelling session 1 while none is open is still answered, with 3 bytes: the cancel code,
    // then kCancelNoSession.
    const Received none = client->askDatagram("u-Nodyra07000001", {devsim::kCancelDatagram, 1});
    ASSERT_EQ(none.code, NRC_GOODRET);
    ASSERT_EQ(none.bytes.size(), 3u);
    EXPECT_EQ(u16At(none.bytes, 1), devsim::kCancelNoSession);

    const std::uint8_t lsn = open("u-Nodyra07000001");
    // The cancel names the session number the client got from open. An answer word of 0 goes with
    // the device ending that session, which the client then sees as closed.
    const Received ended = client->askDatagram("u-Nodyra07000001", {devsim::kCancelDatagram, lsn});
    ASSERT_EQ(ended.code, NRC_GOODRET);
    EXPECT_EQ(ended.bytes[0], devsim::kCancelDatagram);
    EXPECT_EQ(u16At(ended.bytes, 1), 0);
    EXPECT_EQ(client->receive(lsn).code, NRC_SCLOSED);
    // The client's own side of the ended session is released too.
    client->hangUp(lsn);
}

}  // namespace
}  // namespace kvt::test
