// The stored value format: sizes, validity, digest and encryption.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings_value_codec.h"

namespace {

using netvan::decodeSettingsValue;
using netvan::encodeSettingsValue;

// Gives a key whose bytes are seed plus 7 times their index, wrapping at 256, so different seeds
// give different keys.
netvan::SettingsKey testKey(std::uint8_t seed) {
    netvan::SettingsKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return key;
}

// Stored size is 16 digest bytes plus a padded part. That part is the smallest 16 + 12k that
// exceeds the text length. Worked: 1000 needs k = 83, so 16 + 16 + 996 = 1028.
TEST(SettingsValueCodec, StoredSizeFollowsTheTextLength) {
    struct Case {
        std::size_t textLength;
        std::size_t storedSize;
    };
    for (const Case c : {Case{0, 32}, Case{1, 32}, Case{15, 32}, Case{16, 44}, Case{27, 44}, Case{28, 56},
                         Case{39, 56}, Case{40, 68}, Case{1000, 16 + 16 + 12 * 83}}) {
        const std::string text(c.textLength, 'x');
        EXPECT_EQ(netvan::settingsPaddedSize(c.textLength) + 16, c.storedSize) << c.textLength;
        const std::vector<std::uint8_t> value = encodeSettingsValue(text, testKey(1));
        ASSERT_EQ(value.size(), c.storedSize) << c.textLength;
        EXPECT_EQ(decodeSettingsValue(value, testKey(1)), text) << c.textLength;
    }
}

// The valid sizes are 32, 44, 56 and so on.
TEST(SettingsValueCodec, OnlySizesOf32PlusTwelvesAreValid) {
    for (std::size_t size = 0; size < 100; ++size) {
        const bool valid = size >= 32 && (size - 32) % 12 == 0;
        EXPECT_EQ(netvan::isValidSettingsValueSize(size), valid) << size;
    }
    // Sizes that are not valid never decode, whatever their bytes.
    for (std::size_t size : {0u, 16u, 20u, 28u, 31u, 33u, 40u, 45u}) {
        // A size outside that series fails before its bytes are looked at.
        EXPECT_FALSE(decodeSettingsValue(std::vector<std::uint8_t>(size, 0), testKey(1))) << size;
    }
}

// Flipping any single bit, whether in the digest or in the encrypted part, makes the value fail to
// decode, and so does decoding with another key.
TEST(SettingsValueCodec, AnyChangedByteOrOtherKeyMakesTheValueUnreadable) {
    const std::string text = "[DEV]\nPasswd=secret\n\n[TUNNEL]\nData=<value>x</value>\n\n";
    const std::vector<std::uint8_t> value = encodeSettingsValue(text, testKey(1));
    ASSERT_EQ(decodeSettingsValue(value, testKey(1)), text);
    for (std::size_t at = 0; at < value.size(); ++at) {
        std::vector<std::uint8_t> changed = value;
        changed[at] ^= 0x01;
        EXPECT_FALSE(decodeSettingsValue(changed, testKey(1))) << at;
    }
    EXPECT_FALSE(decodeSettingsValue(value, testKey(2)));
}

TEST(SettingsValueCodec, DigestIsPlainAndTextStopsAtItsNul) {
    // The text stops at its NUL, so only "abc" is stored and the value has the minimum size of 32.
    const std::vector<std::uint8_t> value = encodeSettingsValue(std::string_view("abc\0def", 7), testKey(3));
    ASSERT_EQ(value.size(), 32u);
    // MD5("abc").
    const std::vector<std::uint8_t> md5abc = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                              0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    // The first 16 bytes are the unencrypted MD5 of the stored text.
    EXPECT_EQ(std::vector<std::uint8_t>(value.begin(), value.begin() + 16), md5abc);
    EXPECT_EQ(decodeSettingsValue(value, testKey(3)), "abc");
    // The text itself is not visible in the stored bytes.
    EXPECT_EQ(std::string(value.begin() + 16, value.end()).find("abc"), std::string::npos);
}

}  // namespace
