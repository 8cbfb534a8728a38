// Requests on a NetBIOS session to a simulated device: memory words and
// blocks, and the requests answered from the rest of the device model, each
// seen through the device's memory or the state the TCP side shares.
#include <map>
#include <numeric>

#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"
#include "kvt/devsim/netbios_mode.h"
#include "nb_client.h"

namespace kvt::test {
namespace {

constexpr const char* Name = "u-Nodyra07000001";

class NbSessionTest : public NbDeviceTest {
  protected:
    void SetUp() override {
        NbDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start(nbDevice(Name, 2, "long_name = Bench rack"));
        lsn = open(Name);
    }
    // Sends a request and takes its one answer message.
    Received ask(std::uint16_t code, std::uint16_t p1, std::uint16_t p2, std::uint16_t p3, const Bytes& data = {}) {
        EXPECT_EQ(client->request(lsn, code, p1, p2, p3, data), NRC_GOODRET);
        return client->receive(lsn);
    }
    devsim::DeviceMemory& memory() { return device(Name).memory(); }
    std::uint8_t lsn = 0;
};

std::vector<std::uint16_t> counting(std::size_t count, std::uint16_t from) {
    std::vector<std::uint16_t> words(count);
    std::iota(words.begin(), words.end(), from);
    return words;
}

TEST_F(NbSessionTest, ValuesAndBlocksReachTheDeviceMemory) {
    // Write value, read value, at a 32-bit address.
    ASSERT_EQ(client->request(lsn, 2, 0x0010, 0x0042, 1, wordsAsBytes({0xBEEF})), NRC_GOODRET);
    const Received value = ask(1, 0x0010, 0x0042, 1);
    ASSERT_EQ(value.code, NRC_GOODRET);
    EXPECT_EQ(value.bytes, wordsAsBytes({0xBEEF}));
    EXPECT_EQ(memory().peek(0x00420010), 0xBEEF);

    // A block of 730 words in, the same out; the request as it arrived is logged.
    const auto block = counting(730, 100);
    ASSERT_EQ(client->request(lsn, 4, 0x1000, 0x0040, 730, wordsAsBytes(block)), NRC_GOODRET);
    const Received back = ask(3, 0x1000, 0x0040, 730);
    ASSERT_EQ(back.code, NRC_GOODRET);
    EXPECT_EQ(bytesAsWords(back.bytes), block);
    const auto last = device(Name).requests().recent();
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(last[last.size() - 2].size(), 8u + 1460u);

    // The write with an acknowledge answers 0.
    const Received acknowledged = ask(0x17, 0x2000, 0x0040, 3, wordsAsBytes({7, 8, 9}));
    EXPECT_EQ(acknowledged.bytes, wordsAsBytes({0}));
    EXPECT_EQ(memory().peek(0x00402002), 9);

    // Double words: status first, then low and high halves.
    memory().poke_block(0x00430000, std::vector<std::uint16_t>{0x1111, 0x2222, 0x3333, 0x4444});
    EXPECT_EQ(ask(0x24, 0, 0x0043, 2).bytes, wordsAsBytes({0, 0x1111, 0x2222, 0x3333, 0x4444}));
    EXPECT_EQ(ask(0x22, 0, 0x0043, 5).bytes, wordsAsBytes({0, 0x1111, 0x2222}));

    // Arbiter bytes: two per memory word; read back one per answer word.
    ASSERT_EQ(client->request(lsn, 0x10, 0, 0x0044, 3, Bytes{0xA1, 0xB2, 0xC3}), NRC_GOODRET);
    EXPECT_EQ(ask(0x1B, 0, 0x0044, 3).bytes, wordsAsBytes({0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(memory().peek(0x00440000), 0xB2A1);
}

TEST_F(NbSessionTest, DeviceRequestsAnswerFromTheDeviceModel) {
    memory().poke_block(0x00450000 + 33, counting(33, 500));  // FIFO header 1
    memory().poke(devsim::kI2cRegisters + 0x50 * 0x10000 + 4, 0x5A);
    struct Case {
        const char* what;
        std::uint16_t code, p1, p2, p3;
        Bytes data;
        Bytes answer;
    };
    Bytes fifo = wordsAsBytes({0});
    const Bytes fifoWords = wordsAsBytes(counting(33, 500));
    fifo.insert(fifo.end(), fifoWords.begin(), fifoWords.end());
    Bytes rackName(16, ' ');
    std::copy_n(Name, 16, rackName.begin());
    const Case cases[] = {
        {"fifo header", 0x11, 0, 0x0045, 1, {}, fifo},
        {"rack log-in, own name", 0x1C, 0, 0, 16, rackName, wordsAsBytes({0})},
        {"rack log-in, other name", 0x1C, 0, 0, 16, Bytes(16, 'X'), wordsAsBytes({devsim::kRackUnknown})},
        {"control net 1", 0x1D, 0, 0, 0, {}, wordsAsBytes({0})},
        {"control net 2", 0x20, 0, 0, 0, {}, wordsAsBytes({0})},
        {"control net 3", 0x21, 0, 0, 0, {}, wordsAsBytes({0})},
        {"reboot: the marker word", 0x14, 0, 0, 0, {}, wordsAsBytes({0xC35A})},
        {"i2c read of 1 byte at register 4", 0x0D, 0, 0, 4, wordsAsBytes({6, 4, 0x50, 1}), wordsAsBytes({0, 0x5A})},
        {"i2c reset", 0x0D, 0, 0, 2, wordsAsBytes({1, 3}), wordsAsBytes({0})},
        {"update validity", 0x28, 0, 0, 8, wordsAsBytes({0, 0, 0, 0, 0, 0, 4, 0}), wordsAsBytes({0})},
        {"pai fill of 3 words", 0x27, 0, 0, 0,
         wordsAsBytes({2, 0, 0, 3, 0, 0x1234, 0x0045, 0, 0, 3, 0, 0x2000, 0x0045, 1000, 0}), wordsAsBytes({0, 3, 0})},
    };
    for (const Case& c : cases) {
        const Received answer = ask(c.code, c.p1, c.p2, c.p3, c.data);
        EXPECT_EQ(answer.code, NRC_GOODRET) << c.what;
        EXPECT_EQ(answer.bytes, c.answer) << c.what;
    }
}

TEST_F(NbSessionTest, WordsKeptByOneRequestAreReadByAnother) {
    // Firmware status words: set both, read each by its selector.
    ASSERT_EQ(client->request(lsn, 0x15, 0x1234, 0x5678, 0), NRC_GOODRET);
    EXPECT_EQ(ask(0x16, 0, 0, 0).bytes, wordsAsBytes({0x1234}));
    EXPECT_EQ(ask(0x16, 0, 0, 1).bytes, wordsAsBytes({0x5678}));
    // Trigger configuration: written, then read back with more words than kept.
    ASSERT_EQ(client->request(lsn, 0x0F, 0, 0, 3, wordsAsBytes({4, 5, 6})), NRC_GOODRET);
    EXPECT_EQ(ask(0x0E, 0, 0, 0).bytes, wordsAsBytes({4, 5, 6}));  // as kept: the caller knows the count
    EXPECT_EQ(ask(0x0E, 0, 0, 4).bytes, wordsAsBytes({4, 5, 6, 0}));
    // The long name: changed in the device and in its flash words.
    Bytes name(32, 0);
    const std::string text = "Renamed over NetBIOS";
    std::copy(text.begin(), text.end(), name.begin());
    EXPECT_EQ(ask(8, 0, 0, 32, name).bytes, name);
    EXPECT_EQ(device(Name).long_name(), text);
    EXPECT_EQ(ask(9, devsim::kFlashLongNameWord, 0, 16).bytes, name);
}

TEST_F(NbSessionTest, ClusterChainComesInPacketsOfAtMost1468Bytes) {
    // Clusters 5 -> 9 -> end; the data counts bytes from 0.
    memory().poke(devsim::kDiskClusterTable + 5, 9);
    memory().poke(devsim::kDiskClusterTable + 9, devsim::kDiskEndOfChain);
    for (std::uint16_t cluster : {5, 9}) {
        std::vector<std::uint16_t> words(devsim::kDiskClusterWords);
        for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(cluster * 1000 + i);
        memory().poke_block(devsim::kDiskClusterData + cluster * devsim::kDiskClusterWords, words);
    }
    ASSERT_EQ(client->request(lsn, 0x1A, 0, 0, 0, wordsAsBytes({0x0010, 5, 3})), NRC_GOODRET);
    std::map<std::uint16_t, Bytes> data;  // by next cluster
    std::uint16_t status = 1, next = 0;
    std::size_t packets = 0;
    while (!(status != 1 && next == devsim::kDiskEndOfChain)) {
        const Received packet = client->receive(lsn, 1468);
        ASSERT_EQ(packet.code, NRC_GOODRET) << "packet " << packets;
        ASSERT_GE(packet.bytes.size(), 6u);
        status = u16At(packet.bytes, 0);
        next = u16At(packet.bytes, 2);
        ASSERT_EQ(u16At(packet.bytes, 4), packet.bytes.size() - 6);
        data[next].insert(data[next].end(), packet.bytes.begin() + 6, packet.bytes.end());
        ++packets;
    }
    EXPECT_EQ(packets, 2 * ((devsim::kDiskClusterBytes + 1461) / 1462));
    ASSERT_EQ(data[9].size(), devsim::kDiskClusterBytes);
    EXPECT_EQ(u16At(data[9], 2 * 100), 5100);
    ASSERT_EQ(data[devsim::kDiskEndOfChain].size(), devsim::kDiskClusterBytes);
    EXPECT_EQ(u16At(data[devsim::kDiskEndOfChain], 2 * 4095), 9000 + 4095);
}

TEST_F(NbSessionTest, MalformedRequestsEndTheSession) {
    struct Case {
        const char* what;
        Bytes message;
    };
    const Case cases[] = {
        {"shorter than the frame", Bytes{1, 0, 0, 0}},
        {"data shorter than its count", wordsAsBytes({4, 0, 0x40, 10, 1, 2})},
        {"unknown request code", wordsAsBytes({0x7777, 0, 0, 0})},
        {"block read beyond one message", wordsAsBytes({3, 0, 0x40, 0x8000})},
        {"flash read beyond one message", wordsAsBytes({9, 0, 0, 0xFFFF})},
    };
    for (const Case& c : cases) {
        const std::uint8_t session = open(Name);
        NCB send{};
        send.ncb_command = NCBSEND;
        send.ncb_lsn = session;
        send.ncb_buffer = const_cast<std::uint8_t*>(c.message.data());
        send.ncb_length = static_cast<std::uint16_t>(c.message.size());
        ASSERT_EQ(Netbios(&send), NRC_GOODRET) << c.what;
        EXPECT_EQ(client->receive(session).code, NRC_SCLOSED) << c.what;
        client->hangUp(session);
    }
    // The device still serves other sessions.
    EXPECT_EQ(ask(0x0C, 0, 0, 0).bytes, wordsAsBytes({devsim::kFlashPresent}));
}

}  // namespace
}  // namespace kvt::test
