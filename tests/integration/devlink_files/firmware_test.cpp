// Firmware update and verify against a simulated device: what lands on the
// device for each kind, the service pack choice with the device's service
// pack file, and the verify results.
#include <unistd.h>

#include <fstream>

#include "file_device.h"
#include "firmware/crc16.h"

namespace kltcp::test {
namespace {

using FirmwareUpdate = FileDeviceTest;
using Verify = FileDeviceTest;

// Kind 4 uploads the local program as \klifpc1.exe. It then writes \klifpc1.chk, holding the
// program's CRC-16 as text followed by a 0 byte.
TEST_F(FirmwareUpdate, OfKlifpcSendsTheProgramAndThenItsChecksum) {
    const Bytes program = patternBytes(20000, 11);
    putLocalFile("klifpc1.exe", program);
    ASSERT_EQ(KLTCP_FirmwareUpdate(connection, 4, localFile("klifpc1.exe").c_str()), KLTCP_OK);
    const auto received = takeReceived(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(deviceFile("\\klifpc1.exe"), program);
    Bytes checksum = bytesOf(checksumText(crc16(program)));
    checksum.push_back(0);
    EXPECT_EQ(deviceFile("\\klifpc1.chk"), checksum);
    // The second request is the checksum write. The path field is 13: the 12 characters of
    // \klifpc1.chk plus the 0.
    EXPECT_EQ(received[1].bytes, Bytes(Wire()
                                           .u16(4096)
                                           .u16(10 + 13)
                                           .u32(static_cast<std::uint32_t>(checksum.size()))
                                           .u16(13)
                                           .zeroTerminated("\\klifpc1.chk")
                                           .bytes(checksum)));
}

TEST_F(FirmwareUpdate, OfAnEmptyKlifpcFileSendsNoChecksum) {
    putLocalFile("klifpc1.exe", {});
    // An empty program is a read error and a missing one is an open error. Neither sends a
    // request, not even the checksum.
    EXPECT_EQ(KLTCP_FirmwareUpdate(connection, 4, localFile("klifpc1.exe").c_str()), KLTCP_ERR_FILEREAD);
    EXPECT_EQ(KLTCP_FirmwareUpdate(connection, 4, localFile("missing.exe").c_str()), KLTCP_ERR_FILEOPEN);
    EXPECT_TRUE(takeReceived().empty());
}

TEST_F(FirmwareUpdate, RefusesBadKindsAndMissingPaths) {
    putLocalFile("p.fw", {1});
    // Each of these kinds is refused by both exports before any request is sent.
    for (std::uint16_t kind : {0, 3, 11, 0xFFFF}) {
        EXPECT_EQ(KLTCP_FirmwareUpdate(connection, kind, localFile("p.fw").c_str()), KLTCP_ERR_RANGE) << kind;
        EXPECT_EQ(KLTCP_VerifyFirmware(connection, kind, localFile("p.fw").c_str()), KLTCP_ERR_RANGE) << kind;
    }
    // A null path gives KLTCP_ERR_RANGE here, not the KLTCP_ERR_NULLARG of the file transfer
    // exports.
    EXPECT_EQ(KLTCP_FirmwareUpdate(connection, 5, nullptr), KLTCP_ERR_RANGE);
    EXPECT_EQ(KLTCP_VerifyFirmware(connection, 4, nullptr), KLTCP_ERR_RANGE);
    EXPECT_TRUE(takeReceived().empty());
}

// What the package update put on the device: the ".fw" upload beside a
// service pack (if any) and the archive.
struct Uploaded {
    // The upload at /var/tmp/zorf.fw. It is absent when no service pack was sent.
    std::optional<Bytes> firmware;
    // The upload at /var/tmp/zorf.tgz: the service pack, or the firmware when there is none.
    std::optional<Bytes> archive;
};

class PackageUpdate : public FileDeviceTest {
  protected:
    // Each name gets distinct contents, so an upload shows which local file was sent.
    Bytes contentsOf(const std::string& name) { return bytesOf("contents of " + name); }
    void putPackageFiles(std::initializer_list<const char*> names) {
        for (const char* name : names) putLocalFile(name, contentsOf(name));
    }
    Uploaded update(const std::string& name, std::int32_t expected = KLTCP_OK) {
        // Files of an earlier update must not be taken for this one's.
        for (const char* path : {"/var/tmp/zorf.fw", "/var/tmp/zorf.tgz"}) {
            if (const auto file = device().files().resolve(path)) std::filesystem::remove(*file);
        }
        EXPECT_EQ(KLTCP_FirmwareUpdate(connection, 5, localFile(name).c_str()), expected);
        // The uploads are writes with no answer. settle makes sure they landed before the sandbox
        // files are read.
        settle();
        return {deviceFile("/var/tmp/zorf.fw"), deviceFile("/var/tmp/zorf.tgz")};
    }
};

TEST_F(PackageUpdate, ChoosesTheBestServicePack) {
    // pkg.sp3beta4 is taken: it is higher than sp2 and a later beta than sp3beta1. pkg.sp02 never
    // counts, as the next test shows.
    putPackageFiles({"pkg.fw", "pkg.sp2", "pkg.sp3beta1", "pkg.sp3beta4", "pkg.sp02"});
    Uploaded uploaded = update("pkg.fw");
    EXPECT_EQ(uploaded.firmware, contentsOf("pkg.fw"));
    EXPECT_EQ(uploaded.archive, contentsOf("pkg.sp3beta4"));

    // The release pkg.sp3 then outranks pkg.sp3beta4.
    putPackageFiles({"pkg.sp3"});
    uploaded = update("pkg.fw");
    EXPECT_EQ(uploaded.archive, contentsOf("pkg.sp3"));
}

TEST_F(PackageUpdate, WithoutAServicePackSendsTheFirmwareAsTheArchive) {
    // None of these counts as a pack for pkg.fw: sp02, a pack of another name, sp3x. So only the
    // firmware goes, uploaded as the archive.
    putPackageFiles({"pkg.fw", "pkg.sp02", "other.sp4", "pkg.sp3x"});
    const Uploaded uploaded = update("pkg.fw");
    EXPECT_FALSE(uploaded.firmware);
    EXPECT_EQ(uploaded.archive, contentsOf("pkg.fw"));
}

TEST_F(PackageUpdate, AlwaysUploadsTheFwFileWhateverExtensionIsNamed) {
    putPackageFiles({"pkg.fw", "pkg.tgz"});
    // Whether the name given is pkg.tgz or pkg with no extension, the pkg.fw beside it is
    // uploaded. nothing.fw does not exist, so the update fails to open it.
    EXPECT_EQ(update("pkg.tgz").archive, contentsOf("pkg.fw"));
    EXPECT_EQ(update("pkg").archive, contentsOf("pkg.fw"));
    update("nothing.fw", KLTCP_ERR_FILEOPEN);
}

TEST_F(PackageUpdate, DoesNotSendAServicePackTheDeviceHas) {
    putPackageFiles({"pkg.fw", "pkg.sp3"});
    struct Case {
        std::string deviceFile;
        bool sent;
    };
    // SERVICEPACK20 in any case and with any spacing around = holds the pack back when its value
    // is 3 or more against pkg.sp3. A lower value, a line without an end, another key, or a line
    // past the bytes read lets the pack go.
    const Case cases[] = {
        {"servicepack20 = 3\n", false},
        {"  ServicePack20=3\r\nother=1\n", false},
        {"SERVICEPACK20 = 7\n", false},
        {"SERVICEPACK20 = 2\n", true},
        {"SERVICEPACK20 = 3", true},  // no line end
        {"", true},
        {"VERSION = 3\n", true},
        {std::string(2000, ' ') + "SERVICEPACK20 = 3\n", true},  // not within the bytes read
    };
    for (const Case& c : cases) {
        // Rewrites the device's service pack file for each case. update removes the earlier
        // uploads.
        ASSERT_TRUE(kvt::devsim::put_service_pack_file(device(), c.deviceFile));
        const Uploaded uploaded = update("pkg.fw");
        EXPECT_EQ(uploaded.firmware.has_value(), c.sent) << c.deviceFile;
        EXPECT_EQ(uploaded.archive, contentsOf(c.sent ? "pkg.sp3" : "pkg.fw")) << c.deviceFile;
    }
    // A device without the file gets the service pack.
    std::filesystem::remove(*device().files().resolve("/etc/kvt-servicepack"));
    // Without the file, the service pack is sent.
    EXPECT_EQ(update("pkg.fw").archive, contentsOf("pkg.sp3"));

    // The device is now at 3 and pkg.sp4 has joined the pack files. sp4, the best pack, is higher
    // than 3, so it goes along with the firmware.
    ASSERT_TRUE(kvt::devsim::set_service_pack(device(), 3));
    putPackageFiles({"pkg.sp4"});
    const Uploaded uploaded = update("pkg.fw");
    EXPECT_EQ(uploaded.firmware, contentsOf("pkg.fw"));
    EXPECT_EQ(uploaded.archive, contentsOf("pkg.sp4"));
}

TEST_F(Verify, ComparesTheLocalFileWithTheDeviceFile) {
    const Bytes ten = patternBytes(10, 1);
    Bytes twelve = ten;
    twelve.insert(twelve.end(), {0xAA, 0xBB});
    Bytes other = ten;
    // Flips the lowest bit of the last byte, so only the final byte differs.
    other[9] ^= 1;
    const Bytes big = patternBytes(30000, 2);
    Bytes bigOther = big;
    // Byte 20000 falls in the third read of 8186 bytes, which covers 16372 to 24557.
    bigOther[20000] ^= 0x80;
    putLocalFile("ten", ten);
    putLocalFile("big", big);
    putLocalFile("empty", {});
    struct Case {
        const char* name;
        const char* local;
        std::optional<Bytes> device;
        std::int32_t status;
    };
    // An empty local file never verifies, even against an empty device file.
    const Case cases[] = {
        {"equal", "ten", ten, KLTCP_OK},
        {"device longer", "ten", twelve, KLTCP_ERR_MISMATCH},
        {"device shorter", "ten", Bytes(ten.begin(), ten.begin() + 9), KLTCP_ERR_MISMATCH},
        {"one byte differs", "ten", other, KLTCP_ERR_MISMATCH},
        {"equal over several reads", "big", big, KLTCP_OK},
        {"differs in the third read", "big", bigOther, KLTCP_ERR_MISMATCH},
        {"empty local file", "empty", Bytes{}, KLTCP_ERR_MISMATCH},
        {"no device file", "ten", std::nullopt, KLTCP_ERR_NOTFOUND},
        {"no local file", "missing", ten, KLTCP_ERR_FILEOPEN},
    };
    for (const Case& c : cases) {
        // The device file is removed before each case, so the "no device file" case finds none.
        if (const auto file = device().files().resolve("/dev.bin")) std::filesystem::remove(*file);
        if (c.device) putDeviceFile("/dev.bin", *c.device);
        EXPECT_EQ(KLTCP_Verify(connection, localFile(c.local).c_str(), "/dev.bin"), c.status) << c.name;
    }
}

TEST_F(Verify, OfFirmwareLooksAtTheInstalledProgram) {
    const Bytes program = patternBytes(9000, 8);
    putLocalFile("program", program);
    putDeviceFile("\\klifpc1.exe", program);
    putDeviceFile("/opt/kvt/zorfixd.new", program);
    EXPECT_EQ(KLTCP_VerifyFirmware(connection, 4, localFile("program").c_str()), KLTCP_OK);
    EXPECT_EQ(KLTCP_VerifyFirmware(connection, 10, localFile("program").c_str()), KLTCP_OK);
    // Only zorfixd.new changes here, and kind 6 now mismatches, so kind 6 compares against that
    // file.
    putDeviceFile("/opt/kvt/zorfixd.new", patternBytes(9000, 9));
    EXPECT_EQ(KLTCP_VerifyFirmware(connection, 6, localFile("program").c_str()), KLTCP_ERR_MISMATCH);
    EXPECT_EQ(KLTCP_VerifyFirmware(connection, 3, localFile("program").c_str()), KLTCP_ERR_RANGE);
}

TEST(FileVersion, OfALocalProgramFile) {
    // The process id in the name keeps test processes that run side by side from sharing the file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kvt-files-version-" + std::to_string(getpid()))).string();
    struct Case {
        std::uint16_t kind;
        std::size_t at;
        std::string pattern;
        std::uint32_t version;
        std::int32_t status;
    };
    // The 8 pattern characters give 16 bytes, and the version adds 4. At 2040 the mark covers
    // bytes 2040 to 2059.
    const Case cases[] = {
        {4, 2040, "KLIFPC1 ", 0x01020304, KLTCP_OK},  // across the 2048-byte block border
        {8, 100, "ZORF    ", 42, KLTCP_OK},
        {4, 100, "KLIFPC1 ", 0, KLTCP_ERR_NOTFOUND},
        {5, 100, "KLIFPC1 ", 42, KLTCP_ERR_NOTFOUND},
    };
    for (const Case& c : cases) {
        // The seed is the same in every case, so only the mark's place and contents differ.
        Bytes file = patternBytes(5000, 3);
        const Bytes mark = versionMark(c.pattern, c.version);
        std::copy(mark.begin(), mark.end(), file.begin() + static_cast<std::ptrdiff_t>(c.at));
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        // 77 shows whether the export wrote the value: it must come back as the version on success
        // and as 0 on not-found.
        std::uint32_t version = 77;
        EXPECT_EQ(KLTCP_GetFileVersion(c.kind, path.c_str(), &version), c.status) << c.at;
        EXPECT_EQ(version, c.status == KLTCP_OK ? c.version : 0u) << c.at;
    }
    std::uint32_t version = 0;
    // Kind 3, a null path and a null output each give KLTCP_ERR_RANGE.
    EXPECT_EQ(KLTCP_GetFileVersion(3, path.c_str(), &version), KLTCP_ERR_RANGE);
    EXPECT_EQ(KLTCP_GetFileVersion(4, nullptr, &version), KLTCP_ERR_RANGE);
    EXPECT_EQ(KLTCP_GetFileVersion(4, path.c_str(), nullptr), KLTCP_ERR_RANGE);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kltcp::test
