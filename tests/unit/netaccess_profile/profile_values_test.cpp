// The values of the global profile: defaults for what is absent, the transfer
// time-out clamped (compared unsigned), and the folder of the profile file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "profile/global_profile.h"

namespace netvan::test {
namespace {

// One row of the clamp table: a name for reports, the stored value (nullopt when the key is
// absent) and the value readProfileValues must hand back.
struct ClampCase {
    const char* name;
    std::optional<std::int64_t> stored;
    std::uint32_t handed;
};

// gtest calls this overload when it reports a parameter, so a failure names the case instead of
// dumping the struct's bytes.
void PrintTo(const ClampCase& test, std::ostream* out) { *out << test.name; }

class TransferTimeOut : public ::testing::TestWithParam<ClampCase> {};

TEST_P(TransferTimeOut, IsClampedTo500Through200000) {
    const ClampCase& test = GetParam();
    // The reader answers only the transfer time-out key and reports every other key as absent, so
    // only this field varies between cases.
    const ProfileValues values = readProfileValues([&](std::string_view key) -> std::optional<std::int64_t> {
        if (key == "EtherTransferTimeout") return test.stored;
        return std::nullopt;
    });
    EXPECT_EQ(values.transferTimeout, test.handed);
}

// Worked: -1 seen as an unsigned 32-bit number is 4294967295, which is above 200000 and clamps to
// the top. An absent value takes the default 45000, which already lies inside the range.
INSTANTIATE_TEST_SUITE_P(Values, TransferTimeOut,
                         ::testing::Values(ClampCase{"Absent", std::nullopt, 45000},
                                           ClampCase{"Below500", 100, 500},
                                           ClampCase{"Exactly500", 500, 500},
                                           ClampCase{"Zero", 0, 500},
                                           ClampCase{"Exactly200000", 200000, 200000},
                                           ClampCase{"Above200000", 200001, 200000},
                                           ClampCase{"NegativeIsAHugeUnsignedNumber", -1, 200000}));

// A reader that answers nothing gives every default. In the second reader, BeCooperative holds -7,
// and any non-zero value reads as true.
TEST(ProfileValues, AbsentValuesTakeTheirDefaultsAndAnyNonZeroIsCooperative) {
    const ProfileValues defaults = readProfileValues([](std::string_view) { return std::nullopt; });
    EXPECT_FALSE(defaults.cooperative);
    EXPECT_EQ(defaults.workTime, 20u);
    EXPECT_EQ(defaults.sleepTime, 5u);
    EXPECT_EQ(defaults.responseTimeout, 20);
    const std::map<std::string, std::int64_t, std::less<>> stored = {
        {"BeCooperative", -7}, {"EtherWorkTime", 40}, {"EtherSleepTime", 9}, {"EtherResponseTimeout", 33}};
    const ProfileValues values = readProfileValues([&](std::string_view key) -> std::optional<std::int64_t> {
        const auto found = stored.find(key);
        if (found == stored.end()) return std::nullopt;
        return found->second;
    });
    EXPECT_TRUE(values.cooperative);
    EXPECT_EQ(values.workTime, 40u);
    EXPECT_EQ(values.sleepTime, 9u);
    EXPECT_EQ(values.responseTimeout, 33);
}

// An unset variable and an empty one both give the fixed folder; only a non-empty value replaces
// it.
TEST(ProfileValues, TheFileLiesInTheFolderOfTheEnvironmentOrEtcKvt) {
    unsetenv("NETVAN20_PROFILE_DIR");
    EXPECT_EQ(profileFilePath(), "/etc/kvt/netvan20.ini");
    setenv("NETVAN20_PROFILE_DIR", "", 1);
    EXPECT_EQ(profileFilePath(), "/etc/kvt/netvan20.ini");
    setenv("NETVAN20_PROFILE_DIR", "/tmp/profiles", 1);
    EXPECT_EQ(profileFilePath(), "/tmp/profiles/netvan20.ini");
    // Unset again so that later tests in the process see the default path.
    unsetenv("NETVAN20_PROFILE_DIR");
}

}  // namespace
}  // namespace netvan::test
