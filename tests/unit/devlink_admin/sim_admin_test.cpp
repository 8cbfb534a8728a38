// The simulated devices' side of administration through the dispatch table,
// without sockets: requests that do not fit, repeats, and the network file
// format the devices keep.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "admin_datagrams/admin_datagrams.h"
#include "admin_datagrams/network_file.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/device_protocol.h"
#include "kvt/devsim/ipv4.h"
#include "kvt/test/device_in_folder.h"
#include "temp_folder.h"

namespace kvt::devsim::admin {
namespace {

using Bytes = std::vector<uint8_t>;

// Collects every outgoing datagram. send_to ignores the address and port and records the bytes
// like a reply.
class Replies final : public DatagramOut {
  public:
    void reply(std::span<const uint8_t> bytes) override { sent.emplace_back(bytes.begin(), bytes.end()); }
    void send_to(uint32_t, uint16_t, std::span<const uint8_t> bytes) override { reply(bytes); }
    std::vector<Bytes> sent;
};

// Reads a little-endian 16-bit value.
uint16_t u16At(const Bytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Builds a zero-filled request starting with 0x23 0x14. Only the low byte of the type is written,
// and the name is copied at nameAt without a length limit.
Bytes request(uint16_t type, size_t size, const std::string& name, size_t nameAt) {
    Bytes bytes(size, 0);
    bytes[0] = 0x23;
    bytes[1] = 0x14;
    bytes[2] = static_cast<uint8_t>(type);
    std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(nameAt));
    return bytes;
}

void put16(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// An entry write with the given lengths (0xFFFF: absent) over a text area of `area`.
Bytes entryWrite(uint16_t sequence, uint16_t operation, std::array<uint16_t, 4> lengths,
                 const std::string& area, const std::string& file = "\\t.ini") {
    // A 329-byte entry write: the sequence at 4, the operation at 23, the four lengths at 25 to
    // 31, the text area at 35 and the file name at 297.
    Bytes bytes = request(7, 329, "Dev1", 6);
    put16(bytes, 4, sequence);
    put16(bytes, 23, operation);
    for (size_t i = 0; i < 4; ++i) put16(bytes, 25 + 2 * i, lengths[i]);
    std::copy(area.begin(), area.end(), bytes.begin() + 35);
    std::copy(file.begin(), file.end(), bytes.begin() + 297);
    return bytes;
}

class SimAdminTest : public ::testing::Test {
  protected:
    // parameterDevice is read here, so SimParameterTest sets it in its constructor, which runs
    // before SetUp.
    void SetUp() override {
        DeviceConfig config{
            .name = "Dev1", .long_name = "First", .type = 24, .address_net = *parse_ipv4("127.0.0.5")};
        config.parameter_exchange = parameterDevice;
        std::string error;
        device = kvt::test::openDeviceIn(folder.path() / "Dev1", std::move(config), error);
        ASSERT_TRUE(device) << error;
    }
    std::vector<Bytes> send(const Bytes& bytes, uint16_t pcPort = 50000) {
        Replies replies;
        Datagram datagram;
        datagram.bytes = bytes;
        datagram.message_type = u16At(bytes, 2);
        datagram.sender_net = *parse_ipv4("127.0.0.1");
        datagram.sender_port = pcPort;
        protocol.handle_datagram(*device, datagram, replies);
        return replies.sent;
    }
    std::string file(const std::string& name) {
        return kltcp::testing::readFile((folder.path() / "Dev1" / name).string());
    }

    bool parameterDevice = false;
    kltcp::testing::TempFolder folder;
    Dispatcher protocol = device_protocol();
    // add_admin_datagrams registers on protocol, which is declared, and therefore initialised,
    // before it.
    std::shared_ptr<AdminDatagrams> control = add_admin_datagrams(protocol);
    std::unique_ptr<Device> device;
};

// Each refusal comes back as 12 bytes that echo the sequence and carry kAdminRefused at offset 10.
// The file stays empty, so nothing was written.
TEST_F(SimAdminTest, EntryWritesWhoseTextsDoNotFitAreRefused) {
    struct Case {
        const char* what;
        std::array<uint16_t, 4> lengths;
        std::string area;
    };
    const Case cases[] = {
        {"no section", {0xFFFF, 0xFFFF, 1, 1}, std::string("k\0v\0", 4)},
        {"text without its zero byte", {4, 0xFFFF, 1, 1}, "sectk"},
        {"length beyond the text area", {300, 0xFFFF, 0xFFFF, 0xFFFF}, "s"},
        {"texts that together overrun the area", {200, 0xFFFF, 60, 0xFFFF}, std::string(200, 's') + '\0'},
        {"zero byte inside a text", {4, 0xFFFF, 1, 1}, std::string("se\0t\0k\0v\0", 9)},
        {"a line break in a value", {1, 0xFFFF, 1, 2}, std::string("s\0k\0v\n\0", 7)},
    };
    uint16_t sequence = 1;
    for (const Case& c : cases) {
        const auto answers = send(entryWrite(sequence, 3, c.lengths, c.area));
        ASSERT_EQ(answers.size(), 1u) << c.what;
        ASSERT_EQ(answers[0].size(), 12u) << c.what;
        EXPECT_EQ(u16At(answers[0], 4), sequence) << c.what;
        EXPECT_EQ(static_cast<int16_t>(u16At(answers[0], 10)), kAdminRefused) << c.what;
        // A new sequence for each case keeps any of them from being taken as a repeat of the one
        // before.
        ++sequence;
    }
    EXPECT_EQ(file("t.ini"), "");
}

// The second send of sequence 7 gets an answer but adds no second "a" line. Sequence 8 then adds
// "b" to the same section.
TEST_F(SimAdminTest, RepeatedWriteIsAnsweredAgainButCarriedOutOnce) {
    const Bytes first = entryWrite(7, 1, {1, 0xFFFF, 1, 1},
                                   std::string("s\0a\0"
                                               "1\0",
                                               6));
    ASSERT_EQ(send(first).size(), 1u);
    // The PC missed the answer and asks again after the change has gone on.
    ASSERT_EQ(send(first).size(), 1u);
    ASSERT_EQ(send(entryWrite(8, 3, {1, 0xFFFF, 1, 1},
                              std::string("s\0b\0"
                                          "2\0",
                                          6)))
                  .size(),
              1u);
    EXPECT_EQ(file("t.ini"), "[s]\na = 1\nb = 2\n");
    // The same sequence number from another PC program is a new request.
    const auto answers = send(entryWrite(8, 4, {1, 0xFFFF, 0xFFFF, 0xFFFF}, std::string(" \0", 2)), 50001);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(u16At(answers[0], 10), 0);
}

TEST_F(SimAdminTest, ShortOrForeignRequestsGetNoAnswer) {
    // Each request is one byte shorter than its type needs: 329 for type 7, 323 for type 9, 88 for
    // type 12 and 54 for type 16.
    EXPECT_TRUE(send(request(7, 328, "Dev1", 6)).empty());
    EXPECT_TRUE(send(request(9, 322, "Dev1", 6)).empty());
    EXPECT_TRUE(send(request(12, 87, "Dev1", 4)).empty());
    EXPECT_TRUE(send(request(16, 53, "Dev1", 4)).empty());
    EXPECT_TRUE(send(request(14, 21, "Dev2", 4)).empty());
    EXPECT_EQ(send(request(14, 21, "DEV1", 4)).size(), 1u) << "names compare without regard to case";
    EXPECT_TRUE(send(request(22, 40, "Dev1", 6)).empty()) << "an older device knows no parameters";
}

TEST_F(SimAdminTest, SmallFileAnswersKeepTheirLeastSizeAndLimit) {
    // Mode 5 with content written from 87 up to the last byte leaves 400 characters before the
    // final zero, which is above the 349 limit.
    Bytes write = request(12, 88 + 400, "Dev1", 4);
    put16(write, 21, 5);
    std::string path = "\\big.txt";
    std::copy(path.begin(), path.end(), write.begin() + 23);
    std::fill(write.begin() + 87, write.end() - 1, 'c');
    EXPECT_EQ(static_cast<int16_t>(u16At(send(write).at(0), 8)), kAdminRefused) << "content above 349";

    // Zeroing from 87 + 349 leaves 349 characters, which are accepted.
    std::fill(write.begin() + 87 + 349, write.end(), 0);
    EXPECT_EQ(u16At(send(write).at(0), 8), 0);
    Bytes read = request(12, 88, "Dev1", 4);
    put16(read, 21, 6);
    std::copy(path.begin(), path.end(), read.begin() + 23);
    const Bytes answer = send(read).at(0);
    // A read answer is the 10-byte head, the 349 stored characters and a zero byte.
    EXPECT_EQ(answer.size(), 10u + 349u + 1u);
    put16(read, 21, 9);
    const Bytes refused = send(read).at(0);
    // An unknown mode 9 gets a 74-byte refusal.
    EXPECT_EQ(refused.size(), 74u);
    EXPECT_EQ(static_cast<int16_t>(u16At(refused, 8)), kAdminRefused);
}

class SimParameterTest : public SimAdminTest {
  protected:
    SimParameterTest() { parameterDevice = true; }
    // Builds a type-22 request of 25 bytes plus the payload: the sequence at 4, the payload length
    // at 23 and the payload at 25. The length can be overridden to disagree with the payload.
    Bytes parameters(uint16_t sequence, const Bytes& payload, std::optional<uint16_t> length = std::nullopt) {
        Bytes bytes = request(22, 25 + payload.size(), "Dev1", 6);
        put16(bytes, 4, sequence);
        put16(bytes, 23, length.value_or(static_cast<uint16_t>(payload.size())));
        std::copy(payload.begin(), payload.end(), bytes.begin() + 25);
        return bytes;
    }
    // The 32-bit result is put together from the 16-bit halves at 27 (low) and 29 (high).
    int32_t resultOf(const Bytes& answer) {
        return static_cast<int32_t>(u16At(answer, 27) | (u16At(answer, 29) << 16));
    }
};

TEST_F(SimParameterTest, RequestsThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        Bytes payload;
        std::optional<uint16_t> length;
    };
    // The read-only case writes item 515 on interface 0, and the long-name case announces 34 bytes
    // for 33 characters and their zero byte.
    const Case cases[] = {
        {"payload length beyond the datagram", {1, 0}, 3},
        {"no operation", {}, std::nullopt},
        {"interface read without its marker", {3, 0, 0, 0}, std::nullopt},
        {"interface beyond the device's", {3, 0, 4, 0, 0, 0, 0, 0}, std::nullopt},
        {"marker beyond the parameters", {3, 0, 0, 0, 99, 0, 0, 0}, std::nullopt},
        {"item running past the payload", {2, 0, 1, 1, 0, 0, 9, 0, 'x'}, std::nullopt},
        {"long name of 33 characters",
         [] {
             Bytes p{2, 0, 1, 1, 0, 0, 34, 0};
             p.insert(p.end(), 33, 'n');
             p.push_back(0);
             return p;
         }(),
         std::nullopt},
        {"read-only parameter", {4, 0, 0, 0, 3, 2, 0, 0, 4, 0, 1, 0, 0, 0}, std::nullopt},
        {"unknown operation", {9, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto answers = send(parameters(5, c.payload, c.length));
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(resultOf(answers[0]), kAdminRefused) << c.what;
        // A refusal carries a payload length of 0 at 31.
        EXPECT_EQ(u16At(answers[0], 31), 0) << c.what;
    }
    // The long name is unchanged, so the refused 33-character name was not applied.
    EXPECT_EQ(device->long_name(), "First");
}

TEST_F(SimParameterTest, WriteBeyondTheInterfacesAddsTheInterface) {
    // Operation 4 on interface 2 with item 514 set to "PPP".
    const Bytes write{4, 0, 2, 0, 0x02, 0x02, 0, 0, 4, 0, 'P', 'P', 'P', 0};  // 514 = "PPP"
    ASSERT_EQ(resultOf(send(parameters(1, write)).at(0)), 0);
    const NetworkFile stored = NetworkFile::parse(file("netparam.ini"));
    // Writing interface 2 raises the stored interface count to 3, one more than the index written.
    EXPECT_EQ(stored.get({"global", std::nullopt, "260"}), "3");
    EXPECT_EQ(stored.get({"interface", "2", "514"}), "PPP");
}

TEST(NetworkFileFormat, KeepsOrderAndTakesOnlyWhatItCanStore) {
    // Lines before the first section and lines without '=' are dropped. Spaces and the carriage
    // return are trimmed, and only the first '=' splits key from value, so "a=b" stays whole.
    NetworkFile file = NetworkFile::parse(
        "junk before a section\n[ifcust 0]\r\n ip-address = 10.0.0.1 \nnot a line\n"
        "[general]\ndomain = a=b\n");
    EXPECT_EQ(file.get({"ifcust", "0", "ip-address"}), "10.0.0.1");
    EXPECT_EQ(file.get({"general", std::nullopt, "domain"}), "a=b");
    // A new key goes at the end of its section and a new section at the end of the file. Removing
    // the only key of a section keeps the empty section header.
    file.change({"ifcust", "0", "router"}, "10.0.0.254");
    file.change({"general", std::nullopt, "domain"}, std::nullopt);
    file.change({"kernel", std::nullopt, "arp-timeout"}, "60");
    EXPECT_EQ(
        file.text(),
        "[ifcust 0]\nip-address = 10.0.0.1\nrouter = 10.0.0.254\n[general]\n[kernel]\narp-timeout = 60\n");
    // Changing with no key removes the whole section.
    file.change({"ifcust", "0", std::nullopt}, std::nullopt);
    EXPECT_EQ(file.text(), "[general]\n[kernel]\narp-timeout = 60\n");

    // A section may not hold a blank or ']', and a key may not hold '='. A value may hold inner
    // blanks but not a leading blank or a carriage return.
    EXPECT_TRUE(NetworkFile::storable({"s", "0", "k"}, "v w"));
    EXPECT_FALSE(NetworkFile::storable({"s t", std::nullopt, "k"}, "v"));
    EXPECT_FALSE(NetworkFile::storable({"s]", std::nullopt, "k"}, "v"));
    EXPECT_FALSE(NetworkFile::storable({"s", std::nullopt, "k=1"}, "v"));
    EXPECT_FALSE(NetworkFile::storable({"s", std::nullopt, "k"}, " v"));
    EXPECT_FALSE(NetworkFile::storable({"s", std::nullopt, "k"}, "v\r"));
}

}  // namespace
}  // namespace kvt::devsim::admin
