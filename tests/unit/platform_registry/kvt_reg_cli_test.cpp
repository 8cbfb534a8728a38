// kvt-reg's command line and commands against a temporary hive.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvt/test/hive_environment.h"
#include "reg_commands.h"
#include "reg_options.h"

namespace {

using kvtreg::parseCommandLine;

// The exit status and everything the command wrote to its output and error streams.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Rewinds, reads the file whole and then closes it, so each FILE can be read only once.
std::string contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

// A parse error returns kExitUsage with the message as err, and no command runs. Otherwise the
// command writes into two temporary files, which are read back after runCommand.
RunResult run(const std::vector<std::string>& arguments) {
    std::string error;
    const auto options = parseCommandLine(arguments, error);
    if (!options) return {kvtreg::kExitUsage, "", error};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = kvtreg::runCommand(*options, out, err);
    return {status, contents(out), contents(err)};
}

constexpr const char* kKey = "Software\\kvt Measurement and Control\\kvt DEVICES";

TEST(KvtRegCommandLine, WrongLinesAreUsageErrors) {
    // The wrong lines include unknown commands and missing or extra operands. They also include
    // dword values outside 0 to 4294967295, binary text of odd length or with non-hex letters, two
    // value types at once, a type without a value, and options in places where they are not
    // accepted.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"fetch", "K"},
        {"query"},
        {"query", "K", "N", "extra"},
        {"set", "K", "N"},
        {"set", "K", "--string", "v"},
        {"set", "K", "N", "--dword", "4294967296"},
        {"set", "K", "N", "--dword", "-1"},
        {"set", "K", "N", "--binary", "abc"},
        {"set", "K", "N", "--binary", "zz"},
        {"set", "K", "N", "--string", "a", "--dword", "1"},
        {"set", "K", "N", "--string"},
        {"list", "K", "N"},
        {"delete", "K"},
        {"query", "K", "--string", "v"},
        {"query", "--bogus", "K"},
    };
    for (const auto& arguments : wrong) {
        std::string error;
        EXPECT_FALSE(parseCommandLine(arguments, error).has_value()) << testing::PrintToString(arguments);
        EXPECT_FALSE(error.empty());
    }
}

TEST(KvtRegCommands, SetQueryListDeleteInBothHives) {
    kvt::test::HiveEnvironment environment;
    EXPECT_EQ(run({"set", "--machine", kKey, "PCGuid", "--string", "{12345678-9ABC-DEF0-1234-56789ABCDEF0}"}).status, 0);
    // Names match in any case: PCGuid is found as pcguid.
    EXPECT_EQ(run({"query", "--machine", kKey, "pcguid"}).out, "{12345678-9ABC-DEF0-1234-56789ABCDEF0}\n");
    // Without --machine the user hive is read, and it lacks this value.
    EXPECT_EQ(run({"query", kKey, "PCGuid"}).status, kvtreg::kExitFailed);  // not in the user hive

    // 0x1F4 is read as hex and comes back in decimal as 500.
    EXPECT_EQ(run({"set", "Software\\x\\EtherNet", "EtherTransferTimeout", "--dword", "0x1F4"}).status, 0);
    EXPECT_EQ(run({"set", "Software\\x\\EtherNet", "blob", "--binary", "00FFa0"}).status, 0);
    // The empty name sets the key's default value, which query returns when no name is given.
    EXPECT_EQ(run({"set", "Software\\x\\EtherNet", "", "--string", "default"}).status, 0);
    EXPECT_EQ(run({"query", "Software\\x\\EtherNet", "EtherTransferTimeout"}).out, "500\n");
    EXPECT_EQ(run({"query", "Software\\x\\EtherNet"}).out, "default\n");
    // list prints name, type and value separated by tabs, one line each, here in the order they
    // were set. Binary is shown in lower-case hex, and the default value has an empty name.
    EXPECT_EQ(run({"list", "Software\\x\\EtherNet"}).out,
              "EtherTransferTimeout\tdword\t500\nblob\tbinary\t00ffa0\n\tstring\tdefault\n");

    EXPECT_EQ(run({"delete", "Software\\x\\EtherNet", "blob"}).status, 0);
    const RunResult again = run({"delete", "Software\\x\\EtherNet", "blob"});
    EXPECT_EQ(again.status, kvtreg::kExitFailed);
    // The second delete fails, and its error text carries code 2, not found.
    EXPECT_NE(again.err.find("not found (2)"), std::string::npos);
    // Listing a key that does not exist fails.
    EXPECT_EQ(run({"list", "Software\\missing"}).status, kvtreg::kExitFailed);
    EXPECT_EQ(run({"--help"}).status, 0);
}

}  // namespace
