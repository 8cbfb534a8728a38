// The choice of the service pack that goes with a firmware file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/service_pack.h"
#include "firmware/servicepack_file.h"
#include "temp_folder.h"

namespace kltcp {
namespace {

using testing::TempFolder;

TEST(ServicePackExtension, ReadsReleasesAndBetasOnly) {
    struct Case {
        const char* extension;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> expected;
    };
    // A number or beta count of zero, or one with leading zeros, signs, spaces or trailing text,
    // is refused; case does not matter; a release has beta 0; 4294967295 is the largest accepted
    // number and one more overflows.
    const Case cases[] = {
        {".sp2", std::pair(2u, 0u)},
        {".sp3beta4", std::pair(3u, 4u)},
        {".SP3BETA4", std::pair(3u, 4u)},
        {".sp12Beta10", std::pair(12u, 10u)},
        {".sp02", std::nullopt},
        {".sp0", std::nullopt},
        {".sp", std::nullopt},
        {".sp3x", std::nullopt},
        {".sp3beta", std::nullopt},
        {".sp3beta0", std::nullopt},
        {".sp3beta04", std::nullopt},
        {".sp3beta4x", std::nullopt},
        {".sp-3", std::nullopt},
        {".sp+3", std::nullopt},
        {".sp 3", std::nullopt},
        {".fw", std::nullopt},
        {".sp4294967296", std::nullopt},
        {".sp4294967295", std::pair(4294967295u, 0u)},
    };
    for (const Case& c : cases) {
        const auto parsed = parseServicePackExtension(c.extension);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.extension;
        if (parsed) {
            EXPECT_EQ(parsed->number, c.expected->first) << c.extension;
            EXPECT_EQ(parsed->beta, c.expected->second) << c.extension;
        }
    }
}

// The chosen extension for every order in which `extensions` can be offered.
std::vector<std::string> choicesInEveryOrder(std::vector<std::string> extensions) {
    // std::next_permutation visits every order only when it starts from the sorted order; four
    // extensions give 24 orders.
    std::sort(extensions.begin(), extensions.end());
    std::vector<std::string> choices;
    do {
        ServicePackChoice choice;
        for (const std::string& extension : extensions) {
            if (const auto number = parseServicePackExtension(extension))
                choice.consider(*number, "pkg" + extension);
        }
        // "none" stands for a choice to which nothing usable was offered.
        choices.push_back(choice.best() ? choice.bestFile().string() : "none");
    } while (std::next_permutation(extensions.begin(), extensions.end()));
    return choices;
}

TEST(ServicePackChoice, PicksTheBestInAnyOrder) {
    struct Case {
        std::vector<std::string> extensions;
        const char* expected;
    };
    // A higher number beats any beta of a lower one (sp4beta1 over sp3), a release beats its own
    // betas (sp3 over sp3beta4), and beta counts compare as numbers (10 over 2).
    const Case cases[] = {
        {{".sp2", ".sp3beta1", ".sp3beta4"}, "pkg.sp3beta4"},
        {{".sp2", ".sp3beta1", ".sp3beta4", ".sp3"}, "pkg.sp3"},
        {{".sp2", ".sp02", ".sp10"}, "pkg.sp10"},
        {{".sp4beta1", ".sp3"}, "pkg.sp4beta1"},
        {{".sp1beta2", ".sp1beta10"}, "pkg.sp1beta10"},
        {{".sp02"}, "none"},
    };
    for (const Case& c : cases) {
        for (const std::string& chosen : choicesInEveryOrder(c.extensions)) EXPECT_EQ(chosen, c.expected);
    }
}

TEST(ServicePackFiles, AreFoundBesideTheFirmwareByNameWithoutCase) {
    TempFolder folder;
    // The names differ in case, and other.sp9, pkg.sp9.bak and pkgx.sp9 carry a higher number but
    // do not match the firmware's stem "pkg" with a plain extension.
    for (const char* name : {"pkg.fw", "PKG.SP2", "pkg.sp3beta1", "Pkg.sp3Beta4", "pkg.sp02", "other.sp9",
                             "pkg.sp9.bak", "pkgx.sp9"}) {
        testing::writeFile(folder.file(name), "x");
    }
    std::filesystem::create_directory(folder.path() / "pkg.sp8");  // a folder is no service pack
    const auto found = findServicePack(folder.path() / "pkg.fw");
    ASSERT_TRUE(found);
    // The found file keeps its own spelling, not the firmware file's lower case.
    EXPECT_EQ(found->file.filename(), "Pkg.sp3Beta4");
    EXPECT_EQ(found->number.number, 3u);
    EXPECT_EQ(found->number.beta, 4u);

    testing::writeFile(folder.file("pkg.sp3"), "x");
    // Adding the release pkg.sp3 beats the beta Pkg.sp3Beta4 of the same number.
    EXPECT_EQ(findServicePack(folder.path() / "pkg.fw")->file.filename(), "pkg.sp3");
}

TEST(ServicePackFiles, NoneInAnEmptyOrMissingFolder) {
    TempFolder folder;
    testing::writeFile(folder.file("pkg.fw"), "x");
    EXPECT_FALSE(findServicePack(folder.path() / "pkg.fw"));
    // A folder that does not exist gives no result, not an error.
    EXPECT_FALSE(findServicePack(folder.path() / "missing" / "pkg.fw"));
}

TEST(DeviceServicePackFile, ReadsTheNumberFromTheFirstLine) {
    struct Case {
        std::string contents;
        std::optional<std::uint32_t> expected;
    };
    // The key is read without regard to case, with blanks around it and around '='; a zero byte
    // ends the line like a line feed; text after the number is ignored; only the first line
    // counts, and it must end within the bytes given; the key must be exactly SERVICEPACK20; a
    // number too large for 32 bits gives 4294967295.
    const Case cases[] = {
        {"SERVICEPACK20=3\n", 3u},
        {"servicepack20 = 3\r\n", 3u},
        {"  ServicePack20\t=\t12\n", 12u},
        {std::string("SERVICEPACK20=7\0junk", 20), 7u},
        {"SERVICEPACK20 = 3 (installed)\n", 3u},
        {"SERVICEPACK20 = 3", std::nullopt},  // no line end within the bytes read
        {"", std::nullopt},
        {"\nSERVICEPACK20=3\n", std::nullopt},
        {"SERVICEPACK2=3\n", std::nullopt},
        {"SERVICEPACK200=3\n", std::nullopt},
        {"SERVICEPACK20 3\n", std::nullopt},
        {"SERVICEPACK20 = x\n", std::nullopt},
        {"SERVICEPACK20 = -3\n", std::nullopt},
        {"VERSION=2\nSERVICEPACK20=3\n", std::nullopt},
        {"SERVICEPACK20=99999999999\n", 4294967295u},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.contents.data());
        EXPECT_EQ(installedServicePack({data, c.contents.size()}), c.expected) << c.contents;
    }
}

}  // namespace
}  // namespace kltcp
