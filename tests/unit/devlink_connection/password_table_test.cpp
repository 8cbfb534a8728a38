// The password table's records of connections, which a log-in reads back.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kltcp
