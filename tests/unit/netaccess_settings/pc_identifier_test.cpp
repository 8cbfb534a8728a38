// The computer's identifier: GUID text and the machine hive's value.
#include <kvt/registry.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kvt/test/hive_environment.h"
#include "settings/pc_identifier.h"

namespace {

// The text GUID 01234567-89AB-CDEF-0123-456789ABCDEF as bytes: the first three groups are reversed
// byte by byte (01234567 gives 67 45 23 01, 89AB gives AB 89, CDEF gives EF CD), and the last
// eight bytes keep their order.
const netvan::GuidBytes kExpected = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                     0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

TEST(GuidText, ConvertsOnlyWholeGuids) {
    struct Case {
        const char* text;
        bool converts;
    };
    // The braces are optional and hex digits may be upper or lower case. Text after a whole GUID
    // is ignored. A short digit, a wrong character, a misplaced dash or a leading blank fails, and
    // so does empty text.
    const Case cases[] = {
        {"{01234567-89AB-CDEF-0123-456789ABCDEF}", true},
        {"01234567-89AB-CDEF-0123-456789ABCDEF", true},
        {"01234567-89ab-cdef-0123-456789abcdef", true},
        {"01234567-89AB-CDEF-0123-456789ABCDEF and more", true},
        {"01234567-89AB-CDEF-0123-456789ABCDE", false},    // 35 characters
        {"{01234567-89AB-CDEF-0123-456789ABCDE}", false},  // one digit short, then the closing brace
        {"01234567-89AB-CDEF-0123-456789ABCDEG", false},
        {"01234567+89AB-CDEF-0123-456789ABCDEF", false},
        {"0123456789AB-CDEF-0123-456789ABCDEF0", false},
        {" 1234567-89AB-CDEF-0123-456789ABCDEF", false},
        {"", false},
    };
    // Every text that converts must give the same bytes, so the braced, bare, lower-case and
    // trailing-text forms all agree.
    for (const Case& c : cases) {
        const std::optional<netvan::GuidBytes> guid = netvan::parseGuidText(c.text);
        EXPECT_EQ(guid.has_value(), c.converts) << c.text;
        if (guid) {
            EXPECT_EQ(*guid, kExpected) << c.text;
        }
    }
}

TEST(PcIdentifier, ReadFromTheMachineHiveAsText) {
    kvt::test::HiveEnvironment hives;
    // readPcIdentifier gives nothing in three cases: with no machine hive, with the key but no
    // PCGuid value, and with PCGuid stored as binary.
    EXPECT_FALSE(netvan::readPcIdentifier());  // no hive file at all

    kvt_hkey key = nullptr;
    ASSERT_EQ(kvt_reg_create_key(KVT_HKEY_LOCAL_MACHINE, netvan::kPcIdentifierKey, &key), 0);
    EXPECT_FALSE(netvan::readPcIdentifier());  // no value

    const std::string text = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    // The size counts the terminating NUL of the text.
    ASSERT_EQ(kvt_reg_set_value(key, "PCGuid", KVT_REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                                static_cast<uint32_t>(text.size() + 1)),
              0);
    EXPECT_EQ(netvan::readPcIdentifier(), kExpected);

    // The same bytes as binary data are not an identifier.
    ASSERT_EQ(kvt_reg_set_value(key, "PCGuid", KVT_REG_BINARY, reinterpret_cast<const uint8_t*>(text.c_str()),
                                static_cast<uint32_t>(text.size())),
              0);
    // Only a text-typed value converts; the same characters stored as binary do not.
    EXPECT_FALSE(netvan::readPcIdentifier());
    kvt_reg_close_key(key);
}

}  // namespace
