// I2C transfers through the network access library: the command lists the
// device receives for each size, the data through the simulator's chips, and
// status words that end a transfer.
#include <kvt/devsim/memory_commands.h>

#include <functional>

#include "firmware_fixture.h"

namespace netvan::test {
namespace {

constexpr std::uint16_t kI2cCommand = 13;
// A byte offset into each request for wordsFrom, so list word 0 is request byte 8.
constexpr std::size_t kListAt = 8;  // the list follows the command, header length and data length

// The head of each list the device received: the words before the data.
struct Head {
    std::vector<std::uint16_t> words;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of heads.
    bool operator==(const Head&) const = default;
};

std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    // Wraps to 8 bits: seed 3 gives 3, 16, 29, and so on.
    for (std::size_t index = 0; index < count; ++index) bytes[index] = static_cast<std::uint8_t>(seed + index * 13);
    return bytes;
}

class I2c : public FirmwareTest {
  protected:
    std::vector<std::vector<std::uint16_t>> lists() {
        std::vector<std::vector<std::uint16_t>> found;
        for (const auto& request : requestsOf(kI2cCommand)) found.push_back(wordsFrom(request, kListAt));
        // Clearing the log means each call sees only the requests made since the previous call.
        device().requests().clear();
        return found;
    }
    // The first `headWords` words of each list, and that the data words of
    // a write are the bytes that were sent.
    std::vector<Head> heads(std::size_t headWords, const std::vector<std::uint8_t>* written = nullptr) {
        std::vector<Head> found;
        // Walks the sent bytes across all lists in order, so the data split over several lists
        // must join up to exactly the bytes that were sent, one byte per data word.
        std::size_t at = 0;
        for (const auto& list : lists()) {
            // Every list must hold at least headWords words.
            found.push_back({std::vector<std::uint16_t>(list.begin(), list.begin() + headWords)});
            if (written == nullptr) continue;
            for (std::size_t index = headWords; index < list.size(); ++index) {
                EXPECT_EQ(list[index], (*written)[at++]) << "data byte " << at - 1;
            }
        }
        if (written != nullptr) {
            EXPECT_EQ(at, written->size());
        }
        return found;
    }
};

TEST_F(I2c, PlainWritesAndReadsGoInTheBlocksOfTheirSizeAndRoundTrip) {
    struct Case {
        std::uint32_t count;
        std::vector<Head> writes;  // code, B, A, n
        std::vector<Head> reads;
    };
    // Up to 720 bytes go in one list (write code 18, read code 6). Larger transfers are split:
    // 1441 bytes are written as 720 + 720 + 1 with codes 19, 20, 21, but read as 720 + 719 + 2
    // with codes 13, 14, 15.
    const Case cases[] = {
        {0, {{{18, 0x10, 0x50, 0}}}, {{{6, 0x10, 0x50, 0}}}},
        {1, {{{18, 0x10, 0x50, 1}}}, {{{6, 0x10, 0x50, 1}}}},
        {720, {{{18, 0x10, 0x50, 720}}}, {{{6, 0x10, 0x50, 720}}}},
        {721, {{{19, 0x10, 0x50, 720}}, {{21, 0x10, 0x50, 1}}}, {{{13, 0x10, 0x50, 719}}, {{15, 0x10, 0x50, 2}}}},
        {1441,
         {{{19, 0x10, 0x50, 720}}, {{20, 0x10, 0x50, 720}}, {{21, 0x10, 0x50, 1}}},
         {{{13, 0x10, 0x50, 720}}, {{14, 0x10, 0x50, 719}}, {{15, 0x10, 0x50, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // The seed is the low 8 bits of the count, so each case sends different bytes.
        const auto data = pattern(c.count, static_cast<std::uint8_t>(c.count));
        // B and A carry only their low 8 bits.
        ASSERT_EQ(Ether_I2CWrite(session, 0x150, 0x210, data.data(), c.count), 0);
        EXPECT_EQ(heads(4, &data), c.writes);
        // One byte larger, with 0xEE as a guard that the read must leave untouched.
        std::vector<std::uint8_t> back(c.count + 1, 0xEE);
        ASSERT_EQ(Ether_I2CRead(session, 0x150, 0x210, back.data(), c.count), 0);
        EXPECT_EQ(heads(4), c.reads);
        EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.begin() + c.count), data);
        EXPECT_EQ(back[c.count], 0xEE);  // nothing beyond the count
    }
}

TEST_F(I2c, CommunicationFormsUseTheirOwnCodesAndTheReadCarriesC) {
    const auto data = pattern(1441, 3);
    ASSERT_EQ(Ether_I2CWriteCommunication(session, 0x51, 0x20, data.data(), 1441), 0);
    // 1441 bytes use their own codes here: 7, 8, 9 for writes, and 10, 11, 12 for reads with C as
    // a fifth word; a 5-byte transfer uses the single-list codes 4 and 5.
    EXPECT_EQ(heads(4, &data), (std::vector<Head>{{{7, 0x20, 0x51, 720}}, {{8, 0x20, 0x51, 720}},
                                                  {{9, 0x20, 0x51, 1}}}));
    std::vector<std::uint8_t> back(1441);
    ASSERT_EQ(Ether_I2CReadCommunication(session, 0x51, 0x20, back.data(), 1441, 0x1234), 0);
    EXPECT_EQ(heads(5), (std::vector<Head>{{{10, 0x20, 0x51, 720, 0x1234}}, {{11, 0x20, 0x51, 719, 0x1234}},
                                           {{12, 0x20, 0x51, 2, 0x1234}}}));
    EXPECT_EQ(back, data);
    ASSERT_EQ(Ether_I2CWriteCommunication(session, 0x51, 0x20, data.data(), 5), 0);
    ASSERT_EQ(Ether_I2CReadCommunication(session, 0x51, 0x20, back.data(), 5, 0), 0);
    EXPECT_EQ(heads(4), (std::vector<Head>{{{4, 0x20, 0x51, 5}}, {{5, 0x20, 0x51, 5}}}));
}

TEST_F(I2c, AddressBlocksCarryPhasesAndTheWriteAddressMovesOn) {
    const auto data = pattern(1441, 9);
    ASSERT_EQ(Ether_I2CWriteUAdrBlock(session, 0x152, 0x1000, 3, data.data(), 1441), 0);
    // Each write list carries the address it starts at (0x1000, +720, +1440) and a phase of 1, 16
    // or 256; the read lists keep 0x1000 as their address.
    EXPECT_EQ(heads(6, &data), (std::vector<Head>{{{17, 0x1000, 0x52, 720, 3, 1}},
                                                  {{17, 0x1000 + 720, 0x52, 720, 3, 16}},
                                                  {{17, 0x1000 + 1440, 0x52, 1, 3, 256}}}));
    std::vector<std::uint8_t> back(1441);
    ASSERT_EQ(Ether_I2CReadUAdrBlock(session, 0x152, 0x1000, back.data(), 1441), 0);
    EXPECT_EQ(heads(5), (std::vector<Head>{{{16, 0x1000, 0x52, 720, 1}},
                                           {{16, 0x1000, 0x52, 719, 16}},
                                           {{16, 0x1000, 0x52, 2, 256}}}));
    EXPECT_EQ(back, data);
    ASSERT_EQ(Ether_I2CWriteUAdrBlock(session, 0x52, 0xFFFF, 0, data.data(), 2), 0);
    ASSERT_EQ(Ether_I2CReadUAdrBlock(session, 0x52, 0xFFFF, back.data(), 0), 0);
    // A read that fits in one list carries phase 257, which is 1 + 256.
    EXPECT_EQ(heads(5), (std::vector<Head>{{{17, 0xFFFF, 0x52, 2, 0}}, {{16, 0xFFFF, 0x52, 0, 257}}}));
}

TEST_F(I2c, ShortCommandsSendTheLowBitsAndReturnTheAnswer) {
    EXPECT_EQ(Ether_I2CReset(session, 0x1A5), 0);
    EXPECT_EQ(Ether_I2CIsC51Busy(session, 0x2A6, 0x12345), 0);
    EXPECT_EQ(Ether_I2CIsValidAddress(session, 0x3A7), 0);
    // Only counts the three lists and clears the log.
    EXPECT_EQ(heads(0).size(), 3u);  // (the lists are read whole below)
    auto faults = knobs();
    faults.i2c_fail_after = 0;
    // -3 is sent as the 16-bit word 0xFFFD and comes back as -3.
    faults.i2c_fail_status = static_cast<std::uint16_t>(-3);
    setKnobs(faults);
    EXPECT_EQ(Ether_I2CReset(session, 0x1A5), -3);  // the answer word is signed
    EXPECT_EQ(lists(), (std::vector<std::vector<std::uint16_t>>{{1, 0xA5}}));
    EXPECT_EQ(Ether_I2CIsC51Busy(session, 0x2A6, 0x12345), -3);
    // Only the low 8 bits of the address and the low 16 bits of 0x12345 are sent.
    EXPECT_EQ(lists(), (std::vector<std::vector<std::uint16_t>>{{2, 0xA6, 0x2345}}));
}

TEST_F(I2c, AStatusOtherThanZeroEndsATransferWithThatStatus) {
    const auto data = pattern(1441, 1);
    std::vector<std::uint8_t> back(1441, 0xEE);
    struct Case {
        const char* what;
        std::function<std::int32_t()> transfer;
    };
    const Case cases[] = {
        {"write", [&] { return Ether_I2CWrite(session, 0x50, 0, data.data(), 1441); }},
        {"read", [&] { return Ether_I2CRead(session, 0x50, 0, back.data(), 1441); }},
        {"address write", [&] { return Ether_I2CWriteUAdrBlock(session, 0x50, 0, 0, data.data(), 1441); }},
        {"address read", [&] { return Ether_I2CReadUAdrBlock(session, 0x50, 0, back.data(), 1441); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto faults = knobs();
        // The first list succeeds, the second answers 7, and no third list is sent, which leaves
        // exactly 2 lists.
        faults.i2c_fail_after = 1;  // the second list fails
        faults.i2c_fail_status = 7;
        setKnobs(faults);
        EXPECT_EQ(c.transfer(), 7);
        EXPECT_EQ(lists().size(), 2u);
    }
    // Each read stopped after its first 720-byte list, so every byte after that still holds 0xEE.
    EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 720, back.end()), std::vector<std::uint8_t>(721, 0xEE));
}

TEST_F(I2c, MissingDataIsRefusedUnlessTheCountIs0) {
    // A null buffer with a count of 1 is refused before anything is sent; with a count of 0 the
    // call goes through and sends one list.
    EXPECT_EQ(Ether_I2CWrite(session, 0x50, 0, nullptr, 1), ETHER_ERR_NULLARG);
    EXPECT_EQ(Ether_I2CRead(session, 0x50, 0, nullptr, 1), ETHER_ERR_NULLARG);
    EXPECT_EQ(Ether_I2CWriteUAdrBlock(session, 0x50, 0, 0, nullptr, 1), ETHER_ERR_NULLARG);
    EXPECT_EQ(Ether_I2CReadUAdrBlock(session, 0x50, 0, nullptr, 1), ETHER_ERR_NULLARG);
    EXPECT_TRUE(lists().empty());
    EXPECT_EQ(Ether_I2CWrite(session, 0x50, 0, nullptr, 0), 0);
    EXPECT_EQ(Ether_I2CRead(session, 0x50, 0, nullptr, 0), 0);
    EXPECT_EQ(lists().size(), 2u);
}

}  // namespace
}  // namespace netvan::test
