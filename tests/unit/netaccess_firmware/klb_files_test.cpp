// KLB files as the firmware exports read them: the version record, the
// staging image, and bad files refused before anything reaches a device.
#include <gtest/gtest.h>
#include <netvan20.h>

#include <memory>
#include <string>
#include <vector>

#include "firmware/klb_version.h"
#include "firmware/staging_image.h"
#include "kvt/test/klb_builder.h"
#include "kvt/test/temp_folder.h"
#include "netbios/no_adapter_transport.h"

namespace {

using kvt::test::klbBody;
using kvt::test::klbBytes;
using kvt::test::KlbRecordSpec;

// Nine filler words with the version in word 8; the tests below read it back from the record at
// address 0x1E8, that is 488.
std::vector<std::uint16_t> versionData(std::uint16_t version) {
    std::vector<std::uint16_t> data(9, 0x1111);
    data[8] = version;
    return data;
}

class KlbFiles : public ::testing::Test {
  protected:
    // Not protocol 1: Ether_GetFileVersion reads the KLB file itself.
    void SetUp() override { Ether_SetProtokoll(0, -1, 0); }
    // Each call in a loop writes the same name again, so every case replaces the previous file.
    std::string put(const std::string& name, const std::string& bytes) {
        kvt::test::writeBytes(folder.path() / name, bytes);
        return folder.file(name);
    }
    kvt::test::TempFolder folder{"netvan-klb"};
};

// The version record sits between two other records, so it must be found by its address; header
// versions 0 to 5 give the word, version 6 gives -71.
TEST_F(KlbFiles, FileVersionIsDataWord8OfTheRecordAt488ForEveryHeaderVersion) {
    for (std::uint16_t headerVersion = 0; headerVersion <= 6; ++headerVersion) {
        SCOPED_TRACE(headerVersion);
        const std::string path =
            put("v.klb", klbBytes(headerVersion, {{0x100, {1, 2}}, {0x1E8, versionData(0x47DC)}, {0x200, {3}}}));
        // Starting at 0xFFFF shows the export writes 0 on failure rather than leaving the output
        // alone.
        std::uint16_t version = 0xFFFF;
        if (headerVersion <= 5) {
            EXPECT_EQ(Ether_GetFileVersion(4, path.c_str(), &version), 0);
            EXPECT_EQ(version, 0x47DC);
        } else {
            EXPECT_EQ(Ether_GetFileVersion(4, path.c_str(), &version), -71);
            EXPECT_EQ(version, 0);
        }
    }
}

// Each broken file gives -71 and a zeroed version: a record at 0x1E9, a record one word short, a
// file cut inside the record, a control word announcing more than the file holds, empty or
// header-only files and a wrong magic.
TEST_F(KlbFiles, FileVersionRefusesFilesWithoutAUsableVersionRecord) {
    struct Case {
        const char* what;
        std::string bytes;
        std::int32_t expected;
    };
    std::string cut = klbBytes(5, {{0x1E8, versionData(7)}});
    cut.resize(cut.size() - 2);
    const Case cases[] = {
        {"no record at 488", klbBytes(5, {{0x1E9, versionData(7)}}), -71},
        {"record at 488 with 8 words", klbBytes(5, {{0x1E8, std::vector<std::uint16_t>(8, 7)}}), -71},
        {"version record cut short", cut, -71},
        {"control word announcing more than the file holds", klbBytes(5, {{0x1E8, versionData(7), 0x0FFE}}), -71},
        {"empty file", "", -71},
        {"header only", klbBytes(4, {}), -71},
        {"wrong magic", "IIKLNX" + klbBytes(1, {{0x1E8, versionData(7)}}).substr(6), -71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = put("bad.klb", c.bytes);
        std::uint16_t version = 0xFFFF;
        EXPECT_EQ(Ether_GetFileVersion(4, path.c_str(), &version), c.expected);
        EXPECT_EQ(version, 0);
    }
    // A missing file gives -70; a null path or null output gives ETHER_ERR_RANGE, and the
    // null-path call still zeroes version.
    std::uint16_t version = 0xFFFF;
    EXPECT_EQ(Ether_GetFileVersion(4, folder.file("missing.klb").c_str(), &version), -70);
    EXPECT_EQ(Ether_GetFileVersion(4, nullptr, &version), ETHER_ERR_RANGE);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(Ether_GetFileVersion(4, folder.file("missing.klb").c_str(), nullptr), ETHER_ERR_RANGE);
}

// Session -1 lets no call succeed past the file, so the exact codes show the file was checked
// first; a record past the staging buffer is refused only by Ether_FirmwareUpdateEx.
TEST_F(KlbFiles, ExportsThatReadKlbFilesRefuseBadOnesBeforeUsingTheSession) {
    // One byte short leaves the last record ending in the middle of a word.
    std::string cut = klbBytes(2, {{0x10, {1, 2, 3}}});
    cut.resize(cut.size() - 1);
    struct Case {
        const char* what;
        std::string bytes;
        bool badForEveryExport;  // else only for the staging buffer
    };
    // The 17 words at 0xFFF0 end at 0x10001, one word past the 0x10000-word buffer the
    // StagingImage tests below bound.
    const Case cases[] = {
        {"empty", "", true},
        {"header version 6", klbBytes(6, {{0x10, {1}}}), true},
        {"record cut short", cut, true},
        {"record beyond the staging buffer", klbBytes(3, {{0xFFF0, std::vector<std::uint16_t>(17, 1)}}), false},
    };
    // Session -1 is no connection: a call that got past the file would fail otherwise.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = put("bad.klb", c.bytes);
        EXPECT_EQ(Ether_FirmwareUpdateEx(-1, 0, path.c_str()), -71);
        if (c.badForEveryExport) {
            EXPECT_EQ(Ether_WriteKLBToTarget(-1, path.c_str(), 1, 0), -71);
        }
    }
    // Here null paths give ETHER_ERR_NULLARG, where Ether_GetFileVersion gives ETHER_ERR_RANGE.
    EXPECT_EQ(Ether_FirmwareUpdateEx(-1, 0, folder.file("missing.klb").c_str()), -70);
    EXPECT_EQ(Ether_WriteKLBToTarget(-1, folder.file("missing.klb").c_str(), 1, 0), -70);
    EXPECT_EQ(Ether_FirmwareUpdateEx(-1, 0, nullptr), ETHER_ERR_NULLARG);
    EXPECT_EQ(Ether_WriteKLBToTarget(-1, nullptr, 1, 0), ETHER_ERR_NULLARG);
}

TEST_F(KlbFiles, NetbiosFormsGoThroughTheNetbiosTransport) {
    // The transport of a machine without an adapter: its primitives report 35
    // (whatever adapters the machine running the test has).
    netvan::replaceNetbios(std::make_unique<netvan::NoAdapterTransport>());
    constexpr std::int32_t kNoAdapter = ETHER_NETBIOS_INVALID_ADAPTER;
    const std::string path = put("good.klb", klbBytes(5, {{0x1E8, versionData(0x47DC)}}));
    std::uint16_t version = 0;
    EXPECT_EQ(Ether_GetKLFileVersion(1, 4, &version), ETHER_ERR_NOTCOMPARABLE);
    EXPECT_EQ(Ether_Verify(1, 4, path.c_str()), kNoAdapter);  // the file is read first, then the flash
    // A missing file stops Ether_Verify with -70 before the transport is used.
    EXPECT_EQ(Ether_Verify(1, 4, folder.file("missing.klb").c_str()), -70);
    EXPECT_EQ(Ether_FirmwareUpdate(1, 4, path.c_str()), kNoAdapter);
    const std::int32_t identification[8] = {0, 0, 0, 0, 0, 0, 4, 0};
    EXPECT_EQ(Ether_IsFirmwareUpdateValid(1, identification), kNoAdapter);
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(Ether_I2CWrite(1, 0x50, 0, bytes, 4), kNoAdapter);
    EXPECT_EQ(Ether_I2CRead(1, 0x50, 0, bytes, 4), kNoAdapter);
    EXPECT_EQ(Ether_I2CReset(1, 0), kNoAdapter);
    EXPECT_EQ(Ether_Reboot(1, "Dev", 1000), kNoAdapter);
}

// Records land at their word addresses in file order; lengthWords is 0x10 + 3 = 0x13 from the
// record read last, although the record at 0x300 ends higher.
TEST(StagingImage, PutsEachRecordAtItsWordAddressAndEndsWithTheLastRecord) {
    const auto body = klbBody({{0x0300, {5, 6}}, {0x0010, {1, 2, 3}}});
    netvan::firmware::StagingImage image;
    ASSERT_EQ(netvan::firmware::stageBody(body, image), 0);
    EXPECT_EQ(image.lengthWords, 0x13u);  // the last record's address + n, not the highest end
    EXPECT_EQ(image.words[0x10], 1);
    EXPECT_EQ(image.words[0x12], 3);
    EXPECT_EQ(image.words[0x300], 5);
    EXPECT_EQ(image.words[0x301], 6);
}

TEST(StagingImage, ARecordReachingBeyondTheBufferIsRefused) {
    struct Case {
        std::uint16_t address;
        std::size_t words;
        std::int32_t expected;
    };
    // The buffer holds 0x10000 words: 0xFFFF + 1 and 0xF801 + 0x7FF both end at 0x10000 and pass,
    // while one word more ends at 0x10001 and gives -71.
    const Case cases[] = {{0xFFFF, 1, 0}, {0xFFFF, 2, -71}, {0xF801, 0x7FF, 0}, {0xF802, 0x7FF, -71}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        netvan::firmware::StagingImage image;
        const auto body = klbBody({{c.address, std::vector<std::uint16_t>(c.words, 0xAA55)}});
        EXPECT_EQ(netvan::firmware::stageBody(body, image), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(image.lengthWords, c.address + c.words);
        }
    }
}

}  // namespace
