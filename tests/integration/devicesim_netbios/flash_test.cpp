// The NetBIOS flash of a simulated device: detect, sector erase, write with
// acknowledges and read, as flash behaves (bits only go from 1 to 0), and the
// flash fault knobs.
#include <numeric>

#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"
#include "kvt/devsim/netbios_mode.h"
#include "nb_client.h"

namespace kvt::test {
namespace {

constexpr const char* Name = "u-Nodyra07000001";

class NbFlashTest : public NbDeviceTest {
  protected:
    void startWith(const std::string& more) {
        start(nbDevice(Name, 2, "long_name = Flash bench\nflash_version = 18400\n" + more));
        lsn = open(Name);
    }
    // Sends a request with p2 fixed at 0, so flash requests address only the 16-bit word number in
    // p1. A failed send is a non-fatal expectation, so the receive still runs and its code tells
    // the caller what came back.
    Received ask(std::uint16_t code, std::uint16_t p1, std::uint16_t p3, const Bytes& data = {}) {
        EXPECT_EQ(client->request(lsn, code, p1, 0, p3, data), NRC_GOODRET);
        return client->receive(lsn);
    }
    // Writes `words` at `address` the way the clients do: 730 words a request.
    std::vector<std::uint16_t> write(std::uint16_t address, const std::vector<std::uint16_t>& words) {
        std::vector<std::uint16_t> acknowledges;
        // Splits the write into requests of at most 730 words. For 1000 words, done 0 sends 730
        // words at `address` and done 730 sends 270 words at address + 730, which gives two
        // acknowledges.
        for (std::size_t done = 0; done < words.size(); done += 730) {
            const std::size_t count = std::min<std::size_t>(730, words.size() - done);
            const std::vector<std::uint16_t> chunk(words.begin() + done, words.begin() + done + count);
            // address + done is cut to 16 bits, so a write running past word 0xFFFF wraps to word
            // 0.
            const Received ack = ask(0x0A, static_cast<std::uint16_t>(address + done), count, wordsAsBytes(chunk));
            // An answer that is not a good two-byte message is recorded as 0xAAAA. This keeps the
            // loop going and keeps one entry per request.
            acknowledges.push_back(ack.code == NRC_GOODRET && ack.bytes.size() == 2 ? u16At(ack.bytes, 0) : 0xAAAA);
        }
        return acknowledges;
    }
    std::vector<std::uint16_t> read(std::uint16_t address, std::uint16_t count) {
        // Flash read is request code 9, with the word count in p3. An odd trailing answer byte is
        // dropped by bytesAsWords.
        return bytesAsWords(ask(9, address, count).bytes);
    }
    std::uint8_t lsn = 0;
};

// Builds consecutive words starting at `from`. For example, pattern(3, 0x100) gives 0x100, 0x101,
// 0x102, and iota wraps past 0xFFFF.
std::vector<std::uint16_t> pattern(std::size_t count, std::uint16_t from) {
    std::vector<std::uint16_t> words(count);
    std::iota(words.begin(), words.end(), from);
    return words;
}

TEST_F(NbFlashTest, StartsErasedWithTheVersionWordAndTheLongName) {
    startWith("");
    // Request 0x0C is the flash detect, and its one-word answer must be kFlashPresent.
    EXPECT_EQ(ask(0x0C, 0, 0).bytes, wordsAsBytes({devsim::kFlashPresent}));
    // The word after the version is still 0xFFFF, the value an erase leaves.
    EXPECT_EQ(read(devsim::kFlashVersionWord, 2), (std::vector<std::uint16_t>{18400, 0xFFFF}));
    const auto name = read(devsim::kFlashLongNameWord, 16);
    // Each word holds two characters with the first in the low byte, so "Fl" gives 'F' | 'l' << 8.
    EXPECT_EQ(name[0], 'F' | 'l' << 8);
    EXPECT_EQ(name[5], 'h' | 0 << 8);  // "Flash bench": the 11th character and the padding
    // Word 15 holds bytes 30 and 31, which are zero padding of the 16-word name field.
    EXPECT_EQ(name[15], 0);
}

TEST_F(NbFlashTest, WritesAfterAnEraseAreAcknowledgedAndReadBack) {
    startWith("");
    // Request 0x0B erases the sector holding word p1 and answers one word, which is 0 on success.
    ASSERT_EQ(ask(0x0B, 0x4000, 0).bytes, wordsAsBytes({0}));
    const auto data = pattern(1000, 0x100);
    EXPECT_EQ(write(0x4000, data), (std::vector<std::uint16_t>{0, 0}));  // 730, then 270 words
    EXPECT_EQ(read(0x4000, 730), std::vector<std::uint16_t>(data.begin(), data.begin() + 730));
    EXPECT_EQ(read(0x4000 + 730, 270), std::vector<std::uint16_t>(data.begin() + 730, data.end()));
    // The same word is visible in the device memory, with flash word n at kFirmwareFlash + n.
    EXPECT_EQ(device(Name).memory().peek(devsim::kFirmwareFlash + 0x4000 + 999), data[999]);

    // Written again without an erase: bits that would have to go back to 1 stay 0.
    EXPECT_EQ(write(0x4000, {0xFFFF}), (std::vector<std::uint16_t>{devsim::kFlashWriteRefusedAck}));
    EXPECT_EQ(read(0x4000, 1), (std::vector<std::uint16_t>{0x100}));
    // Clearing more bits of a programmed word is fine.
    EXPECT_EQ(write(0x4000, {0x0000}), (std::vector<std::uint16_t>{0}));
}

TEST_F(NbFlashTest, EraseClearsExactlyTheSectorOfItsAddress) {
    startWith("");
    // Sectors: 0..0x1FFF, 0x2000..0x2FFF, 0x3000..0x3FFF, 0x4000..0x7FFF, 0x8000..0xFFFF.
    struct Case {
        std::uint16_t erase, first, last;
    };
    // The last case erases from 0x5123, inside a sector, and must still clear the whole of
    // 0x4000..0x7FFF.
    const Case cases[] = {{0, 0, 0x1FFF}, {0x2000, 0x2000, 0x2FFF}, {0x3000, 0x3000, 0x3FFF},
                          {0x4000, 0x4000, 0x7FFF}, {0x8000, 0x8000, 0xFFFF}, {0x5123, 0x4000, 0x7FFF}};
    auto& memory = device(Name).memory();
    for (const Case& c : cases) {
        // Before each case, both ends of every sector are marked with 0x1234. This way a sector
        // cleared by an earlier case cannot pass for one this case erased.
        for (std::uint32_t at : {0x0000u, 0x1FFFu, 0x2000u, 0x2FFFu, 0x3000u, 0x3FFFu, 0x4000u, 0x7FFFu, 0x8000u, 0xFFFFu})
            memory.poke(devsim::kFirmwareFlash + at, 0x1234);
        ASSERT_EQ(ask(0x0B, c.erase, 0).bytes, wordsAsBytes({0})) << c.erase;
        for (std::uint32_t at : {0x0000u, 0x1FFFu, 0x2000u, 0x2FFFu, 0x3000u, 0x3FFFu, 0x4000u, 0x7FFFu, 0x8000u, 0xFFFFu}) {
            // For example, erasing 0x5123 makes words 0x4000 and 0x7FFF read 0xFFFF, while 0x3FFF
            // and 0x8000 keep 0x1234.
            const bool inside = at >= c.first && at <= c.last;
            EXPECT_EQ(memory.peek(devsim::kFirmwareFlash + at), inside ? 0xFFFF : 0x1234)
                << "erase " << c.erase << ", word " << at;
        }
    }
}

TEST_F(NbFlashTest, FlashFaultKnobsRefuseWritesAndErasesOnce) {
    // With both knobs on, the first erase and the first write each fail once, as the calls below
    // expect.
    startWith("flash_refuse_write = yes\nflash_busy_forever = yes");
    EXPECT_EQ(ask(0x0B, 0x8000, 0).bytes, wordsAsBytes({devsim::kFlashEraseFailedAck}));
    EXPECT_EQ(ask(0x0B, 0x8000, 0).bytes, wordsAsBytes({0}));  // once, then it behaves
    // The three words go in one request, so a single refused acknowledge covers all of them.
    EXPECT_EQ(write(0x8000, {1, 2, 3}), (std::vector<std::uint16_t>{devsim::kFlashWriteRefusedAck}));
    EXPECT_EQ(read(0x8000, 3), (std::vector<std::uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}));  // nothing programmed
    // The same write retried now succeeds, because the words were left erased.
    EXPECT_EQ(write(0x8000, {1, 2, 3}), (std::vector<std::uint16_t>{0}));
}

}  // namespace
}  // namespace kvt::test
