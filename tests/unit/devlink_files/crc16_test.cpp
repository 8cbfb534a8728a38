/*
 * Checks the 16-bit checksum used on firmware data: the known value for a fixed text, the value of
 * empty input, results that do not depend on how the data is split into blocks, separate running
 * values per object, and the text form of a checksum. Blocks go through a Crc16 object's update()
 * calls and are read back with value(), while crc16() does the whole span in one call.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "firmware/crc16.h"

namespace kltcp {
namespace {

// The span only views the string's bytes, so the string must outlive every use of the span.
std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc16, MatchesThePublishedCheckValue) {
    EXPECT_EQ(crc16(bytes("123456789")), 0x29B1);
    // Empty input gives 0xFFFF, so the running value starts at 0xFFFF and nothing is applied to it
    // at the end.
    EXPECT_EQ(crc16({}), 0xFFFF);
}

TEST(Crc16, GivesTheSameValueWhateverTheBlocks) {
    std::string data(20000, '\0');
    // Multiplying by 31 and adding 7 spreads the byte values over the whole range, so a block that
    // is dropped or repeated changes the result.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
    Crc16 inBlocks;
    // The 20000 bytes go in as blocks of 8192, 8192 and 3616, so the last block is shorter than
    // the others.
    for (std::size_t at = 0; at < data.size(); at += 8192) inBlocks.update(bytes(data.substr(at, 8192)));
    EXPECT_EQ(inBlocks.value(), crc16(bytes(data)));
}

TEST(Crc16, TwoChecksumsSideBySideDoNotMix) {
    // The running value is per object: two threads that checksum different
    // data at the same time each get their own value.
    const std::string first(1 << 20, 'a');
    const std::string second(1 << 20, 'b');
    std::uint16_t firstValue = 0;
    std::uint16_t secondValue = 0;
    std::thread a([&] {
        for (int i = 0; i < 5; ++i) firstValue = crc16(bytes(first));
    });
    std::thread b([&] {
        for (int i = 0; i < 5; ++i) secondValue = crc16(bytes(second));
    });
    a.join();
    b.join();
    EXPECT_EQ(firstValue, crc16(bytes(first)));
    EXPECT_EQ(secondValue, crc16(bytes(second)));
    // The two data sets give different checksums, so values mixed up between the threads would
    // fail one of the checks above.
    EXPECT_NE(firstValue, secondValue);
}

TEST(Crc16, ChecksumTextIsLowercaseHexWithoutLeadingZeros) {
    EXPECT_EQ(checksumText(0x29B1), "29b1");
    // Leading zeros are dropped, so 0x00AF becomes two digits and zero becomes the single digit
    // "0".
    EXPECT_EQ(checksumText(0x00AF), "af");
    EXPECT_EQ(checksumText(0), "0");
    EXPECT_EQ(checksumText(0xFFFF), "ffff");
}

}  // namespace
}  // namespace kltcp
