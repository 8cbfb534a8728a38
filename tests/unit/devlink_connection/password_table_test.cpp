// The password table: passwords by device name, and the use of an entry that
// a connection keeps for its log-ins.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include "connection/password_table.h"

namespace kltcp {
namespace {

// The use of a name's entry, which a connection keeps: a new password
// carries over to it, a removed entry ends it for good.
TEST(PasswordTableTest, AUseFollowsItsEntryUntilTheEntryIsRemoved) {
    PasswordTable table;
    EXPECT_EQ(table.useOf("Dev1"), std::nullopt) << "no entry, no use";
    table.setPassword("Dev1", "secret");
    // The use is taken once here and then checked again after each change to the entry.
    const std::optional<PasswordUse> use = table.useOf("Dev1");
    ASSERT_TRUE(use);
    EXPECT_EQ(table.passwordOf(*use), "secret");
    EXPECT_EQ(table.useOf("dev1"), std::nullopt) << "names are compared exactly";

    table.setPassword("Dev1", "other");
    EXPECT_EQ(table.passwordOf(*use), "other") << "a new password keeps the use";
    // An empty password removes the entry rather than storing an empty one, so the kept use yields
    // no password.
    table.setPassword("Dev1", "");
    EXPECT_EQ(table.passwordOf(*use), std::nullopt);
    table.setPassword("Dev1", "again");
    EXPECT_EQ(table.passwordOf(*use), std::nullopt) << "a new entry is not the one the use had";
    const std::optional<PasswordUse> later = table.useOf("Dev1");
    ASSERT_TRUE(later);
    EXPECT_EQ(table.passwordOf(*later), "again");
    // A null password removes the entry just as an empty one does.
    table.setPassword("Dev1", nullptr);
    EXPECT_EQ(table.passwordOf(*later), std::nullopt);
}

// Sixteen characters is the longest name accepted. A name of seventeen or of zero characters
// leaves the table unchanged, so no use exists for it.
TEST(PasswordTableTest, NamesOutsideOneTo16CharactersAreIgnored) {
    PasswordTable table;
    table.setPassword("0123456789ABCDEFG", "secret");
    EXPECT_EQ(table.useOf("0123456789ABCDEFG"), std::nullopt);
    table.setPassword("0123456789ABCDEF", "secret");
    const std::optional<PasswordUse> use = table.useOf("0123456789ABCDEF");
    ASSERT_TRUE(use);
    EXPECT_EQ(table.passwordOf(*use), "secret");
    table.setPassword("", "secret");
    EXPECT_EQ(table.useOf(""), std::nullopt);
}

TEST(PasswordTableTest, TheEndEmptiesTheTable) {
    PasswordTable table;
    table.setPassword("Dev1", "secret");
    const std::optional<PasswordUse> use = table.useOf("Dev1");
    ASSERT_TRUE(use);
    // Clearing ends uses taken before it, not only later look-ups.
    table.clear();
    EXPECT_EQ(table.passwordOf(*use), std::nullopt);
    EXPECT_EQ(table.useOf("Dev1"), std::nullopt);
}

TEST(PasswordTableTest, SettingReportsWhatHappened) {
    PasswordTable table;
    struct Case {
        const char* name;
        const char* password;
        std::int32_t status;
    };
    // One table serves every case in order. The second and third rows each remove the entry, and
    // the third still reports KLTCP_OK although nothing is left to remove. Only a bad name length
    // gives KLTCP_ERR_RANGE.
    const Case cases[] = {
        {"Dev1", "secret", KLTCP_OK},
        {"Dev1", "", KLTCP_OK},
        {"Dev1", nullptr, KLTCP_OK},
        {"", "secret", KLTCP_ERR_RANGE},
        {"0123456789ABCDEFG", "secret", KLTCP_ERR_RANGE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.setPassword(c.name, c.password), c.status) << c.name;
    }
}

}  // namespace
}  // namespace kltcp
