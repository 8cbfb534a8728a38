// The password table's records of connections, which a log-in reads back.
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include "connection/password_table.h"

namespace kltcp {
namespace {

TEST(PasswordTableTest, ConnectionsAreRecordedOnlyForNamesWithAPassword) {
    PasswordTable table;
    table.setPassword("Dev1", "secret");
    table.recordConnection("Dev1", 17);
    table.recordConnection("Dev2", 18);
    EXPECT_EQ(table.passwordFor(17), "secret");
    EXPECT_EQ(table.passwordFor(18), std::nullopt);
    // Names are compared exactly.
    table.recordConnection("dev1", 19);
    EXPECT_EQ(table.passwordFor(19), std::nullopt);
    // A later connection of the name replaces the earlier one.
    table.recordConnection("Dev1", 20);
    EXPECT_EQ(table.passwordFor(17), std::nullopt);
    EXPECT_EQ(table.passwordFor(20), "secret");
}

TEST(PasswordTableTest, EmptyPasswordRemovesTheEntry) {
    PasswordTable table;
    table.setPassword("Dev1", "secret");
    table.recordConnection("Dev1", 17);
    table.setPassword("Dev1", "other");
    EXPECT_EQ(table.passwordFor(17), "other") << "a new password keeps the connection";
    table.setPassword("Dev1", "");
    EXPECT_EQ(table.passwordFor(17), std::nullopt);
    table.setPassword("Dev1", nullptr);
    table.recordConnection("Dev1", 17);
    EXPECT_EQ(table.passwordFor(17), std::nullopt);
}

TEST(PasswordTableTest, NamesOutsideOneTo16CharactersAreIgnored) {
    PasswordTable table;
    table.setPassword("0123456789ABCDEFG", "secret");
    table.recordConnection("0123456789ABCDEFG", 5);
    EXPECT_EQ(table.passwordFor(5), std::nullopt);
    table.setPassword("0123456789ABCDEF", "secret");
    table.recordConnection("0123456789ABCDEF", 5);
    EXPECT_EQ(table.passwordFor(5), "secret");
    table.setPassword("", "secret");
    table.recordConnection("", 6);
    EXPECT_EQ(table.passwordFor(6), std::nullopt);
}

// A handle belongs to the one connection that has it now: a closed
// connection's handle answers for no password, and a name that records a
// handle another name still held takes it over alone.
TEST(PasswordTableTest, AHandleNeverAnswersForTwoNamesOrAClosedConnection) {
    PasswordTable table;
    table.setPassword("Dev1", "one");
    table.setPassword("Dev2", "two");
    table.recordConnection("Dev1", 17);
    table.forgetConnection(17);
    EXPECT_EQ(table.passwordFor(17), std::nullopt);

    table.recordConnection("Dev1", 18);
    table.recordConnection("Dev2", 18);
    EXPECT_EQ(table.passwordFor(18), "two");
    table.recordConnection("Dev3", 18);  // no password: takes it from Dev2 all the same
    EXPECT_EQ(table.passwordFor(18), std::nullopt);
    EXPECT_EQ(table.passwordFor(NoConnection), std::nullopt);
}

TEST(PasswordTableTest, SettingReportsWhatHappened) {
    PasswordTable table;
    struct Case {
        const char* name;
        const char* password;
        std::int32_t status;
    };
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
