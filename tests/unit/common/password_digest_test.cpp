/*
 * Checks the password digest, first through its building blocks and then as an object. md5Hex, the
 * CRC register of Crc32Table and expandValue are pinned by fixed vectors; the digest object from
 * makePasswordDigest or createPasswordDigest must produce 32 lowercase hex digits and a NUL, match
 * known answers, and make respond equal to digest followed by respondWithDigest. Further cases fix
 * the length limits of password, key, challenge and output buffer and the refusal of null
 * arguments.
 */
#include "kvt/common/password_digest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/common/digest_building_blocks.h"

namespace {

using kvt::kDigestOutSize;

// ---- building blocks -----------------------------------------------------

std::string md5HexOf(std::string_view text) {
    // The buffer includes the terminating NUL, which is why expected values below get a '\0'
    // appended.
    char out[kvt::kMd5HexSize];
    EXPECT_TRUE(kvt::md5Hex(text.data(), text.size(), out));
    // The whole buffer is kept, NUL included, so a missing terminator would show up as a mismatch.
    return std::string(out, sizeof out);
}

TEST(DigestBuildingBlocks, Md5MatchesRfc1321Vectors) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, hex] : vectors) {
        EXPECT_EQ(md5HexOf(text), std::string(hex) + '\0') << text;
    }
}

TEST(DigestBuildingBlocks, CrcRegisterIsTheStandardCrcWithoutFinalInversion) {
    const kvt::Crc32Table table;
    // crcRegister returns the register before the final inversion, so for "123456789" it is the
    // bitwise complement of the check value, and empty input leaves the initial all-ones register.
    EXPECT_EQ(table.polynomial(), 0x04C11DB7u);
    // The published check value of CRC-32 for "123456789" is 0xCBF43926.
    EXPECT_EQ(table.crcRegister("123456789", 9), ~0xCBF43926u);
    EXPECT_EQ(table.crcRegister("", 0), 0xFFFFFFFFu);
}

TEST(DigestBuildingBlocks, ExpansionOfZeroIsThatOfOne) {
    // A value of 0 is expanded exactly like 1, while 1 and 2 differ, so the expansion is not
    // constant.
    EXPECT_EQ(kvt::expandValue(0), kvt::expandValue(1));
    EXPECT_NE(kvt::expandValue(1), kvt::expandValue(2));
}

TEST(DigestBuildingBlocks, ExpansionOfOneIsFixed) {
    // Computed independently from the shift-register rule and our feedback mask.
    const std::string expected = "dcd48326289a816ca82ed56cc1083ef35e1eec51d56e12fa03b81fd32cda47a4";
    std::string hex;
    // Each byte of the expansion is written as two lowercase hex digits, high nibble first, for
    // comparison with the fixed text.
    for (std::uint8_t byte : kvt::expandValue(1)) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    EXPECT_EQ(hex, expected);
}

// ---- the digest object ---------------------------------------------------

class PasswordDigestTest : public testing::Test {
  protected:
    // Returns all kDigestOutSize bytes, the trailing NUL included, and fails the test if digest
    // refuses the text.
    std::string digestOf(const char* text) {
        char out[kDigestOutSize];
        EXPECT_TRUE(digest->digest(text, out, sizeof out));
        return std::string(out, sizeof out);
    }

    // gtest builds a new fixture per test, so each test gets its own digest object.
    kvt::PasswordDigestPtr digest = kvt::makePasswordDigest();
    std::vector<unsigned char> challenge = std::vector<unsigned char>(16);

    // The challenge is the 16 bytes 0 to 15, the same in every test, so the known answers stay
    // valid.
    void SetUp() override {
        ASSERT_NE(digest, nullptr);
        for (std::size_t i = 0; i < challenge.size(); ++i) {
            challenge[i] = static_cast<unsigned char>(i);
        }
    }
};

// Accepts only text of exactly kDigestOutSize characters ending in NUL whose other characters are
// hex digits but not upper case, so "A" to "F" are rejected.
bool isDigestText(const std::string& text) {
    if (text.size() != kDigestOutSize || text.back() != '\0') {
        return false;
    }
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            std::isupper(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

TEST_F(PasswordDigestTest, DigestIsDeterministicLowercaseHex) {
    const std::string first = digestOf("secret");
    EXPECT_TRUE(isDigestText(first)) << first;
    EXPECT_EQ(digestOf("secret"), first);
    // The input is case sensitive: one changed letter must change the digest.
    EXPECT_NE(digestOf("Secret"), first);
}

TEST_F(PasswordDigestTest, KnownAnswers) {
    // Computed independently: MD5 over text, expansion of its CRC register, text.
    EXPECT_EQ(digestOf("secret"), std::string("82640a0f258aa7c6e95b2a22d395e84f") + '\0');
    EXPECT_EQ(digestOf(""), std::string("889ea089dbfc29221b7f91c19858b83d") + '\0');

    char out[kDigestOutSize];
    // The key is the digest of "secret" from above; the second call shows that a short key and a
    // challenge of length 0 are still accepted.
    ASSERT_TRUE(digest->respondWithDigest("82640a0f258aa7c6e95b2a22d395e84f", challenge.data(),
                                          challenge.size(), out, sizeof out));
    EXPECT_STREQ(out, "0199d9ca91da2430c2c72f73e9aef087");
    ASSERT_TRUE(digest->respondWithDigest("abc", challenge.data(), 0, out, sizeof out));
    EXPECT_STREQ(out, "34ab17e995d62edf480a865de9294cd6");
}

TEST_F(PasswordDigestTest, RespondIsDigestThenRespondWithDigest) {
    char key[kDigestOutSize];
    char expected[kDigestOutSize];
    char response[kDigestOutSize];
    // respond must equal digest followed by respondWithDigest over the same challenge, so the two
    // paths cannot drift apart.
    ASSERT_TRUE(digest->digest("pass word", key, sizeof key));
    ASSERT_TRUE(
        digest->respondWithDigest(key, challenge.data(), challenge.size(), expected, sizeof expected));
    ASSERT_TRUE(digest->respond("pass word", challenge.data(), challenge.size(), response, sizeof response));
    EXPECT_STREQ(response, expected);
}

TEST_F(PasswordDigestTest, DigestLimits) {
    char out[64];
    // A password of 128 characters is accepted and 129 refused; the output needs at least
    // kDigestOutSize bytes, null password or output are refused, and respond keeps the same
    // password limit.
    const std::string longest(128, 'p');
    const std::string tooLong(129, 'p');
    EXPECT_TRUE(digest->digest(longest.c_str(), out, kDigestOutSize));
    EXPECT_FALSE(digest->digest(tooLong.c_str(), out, sizeof out));
    EXPECT_FALSE(digest->digest("p", out, kDigestOutSize - 1));
    EXPECT_FALSE(digest->digest(nullptr, out, sizeof out));
    EXPECT_FALSE(digest->digest("p", nullptr, sizeof out));
    EXPECT_FALSE(digest->respond(tooLong.c_str(), challenge.data(), challenge.size(), out, sizeof out));
}

TEST_F(PasswordDigestTest, RespondWithDigestLimits) {
    char out[64];
    const std::vector<unsigned char> longest(1024, 0x5A);
    const std::string key33(33, 'k');
    const std::string key34(34, 'k');
    struct Case {
        const char* name;
        const char* key;
        const unsigned char* challenge;
        std::size_t challengeLength;
        char* out;
        std::size_t outSize;
        bool ok;
    } cases[] = {
        {"Key33", key33.c_str(), challenge.data(), challenge.size(), out, kDigestOutSize, true},
        {"Key34", key34.c_str(), challenge.data(), challenge.size(), out, sizeof out, false},
        {"Challenge1024", "k", longest.data(), 1024, out, sizeof out, true},
        {"Challenge1025", "k", longest.data(), 1025, out, sizeof out, false},
        {"EmptyChallenge", "k", challenge.data(), 0, out, sizeof out, true},
        {"NoKey", nullptr, challenge.data(), challenge.size(), out, sizeof out, false},
        {"NoChallenge", "k", nullptr, 0, out, sizeof out, false},
        {"NoOut", "k", challenge.data(), challenge.size(), nullptr, sizeof out, false},
        {"Out32", "k", challenge.data(), challenge.size(), out, kDigestOutSize - 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digest->respondWithDigest(c.key, c.challenge, c.challengeLength, c.out, c.outSize), c.ok)
            << c.name;
    }
}

TEST(PasswordDigestObject, EachObjectIsIndependent) {
    // Objects from createPasswordDigest are freed with release; the first is released before the
    // second is used, and both must still give the same digest for the same text.
    kvt::PasswordDigest* first = kvt::createPasswordDigest();
    kvt::PasswordDigest* second = kvt::createPasswordDigest();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    char a[kDigestOutSize];
    char b[kDigestOutSize];
    ASSERT_TRUE(first->digest("x", a, sizeof a));
    first->release();
    ASSERT_TRUE(second->digest("x", b, sizeof b));
    second->release();
    EXPECT_STREQ(a, b);
}

}  // namespace
