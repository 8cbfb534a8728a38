// Every file and firmware command once: the request bytes as the simulated
// device received them, and what the library made of the answer.
#include <functional>

#include "file_device.h"

namespace kltcp::test {
namespace {

// One export call: optional setup, the call, the status it must return, and the requests the
// device must have received for it.
struct RequestCase {
    const char* name;
    std::function<void()> prepare;
    // Runs the export; checks what it returned beyond the status.
    std::function<std::int32_t(std::uint32_t connection)> call;
    std::int32_t status;
    // Length fields count the path field with its 0. They add 10 for a write, 14 for a read and 26
    // for a version query (10 plus the 16 pattern bytes).
    std::vector<Bytes> requests;  // as received, in order
};

using RequestBytes = FileDeviceTest;

TEST_F(RequestBytes, OfEveryCommand) {
    const Bytes someBytes{0x10, 0x20, 0x30};
    const RequestCase cases[] = {
        {"WriteToFile",
         nullptr,
         [&](std::uint32_t c) { return KLTCP_WriteToFile(c, someBytes.data(), 3, "/mnt/intern/a.txt"); },
         KLTCP_OK,
         {Wire().u16(4096).u16(10 + 18).u32(3).u16(18).zeroTerminated("/mnt/intern/a.txt").bytes(someBytes)}},
        {"CopyFile",
         [this] {
             putLocalFile("local.bin", {1, 2, 3, 4, 5});
         },
         [this](std::uint32_t c) { return KLTCP_CopyFile(c, localFile("local.bin").c_str(), "\\x.bin"); },
         KLTCP_OK,
         {Wire().u16(4096).u16(10 + 7).u32(5).u16(7).zeroTerminated("\\x.bin").bytes({1, 2, 3, 4, 5})}},
        {"ReadFileToMem",
         [this] {
             putDeviceFile("/r.bin", {9, 8, 7, 6, 5, 4});
         },
         [](std::uint32_t c) {
             std::uint8_t buffer[4] = {};
             std::uint32_t length = sizeof buffer;
             // Offset 1 with 4 wanted of a 6-byte file delivers 8, 7, 6, 5. One byte remains after
             // them, hence KLTCP_MORE_DATA.
             const std::int32_t status = KLTCP_ReadFileToMem(c, "/r.bin", 1, buffer, &length);
             EXPECT_EQ(length, 4u);
             EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{8, 7, 6, 5}));
             return status;
         },
         KLTCP_MORE_DATA,
         {Wire().u16(4097).u16(14 + 7).u32(4).u16(7).zeroTerminated("/r.bin").u32(1)}},
        {"GetKLFileVersion of KLIFPC1",
         [this] {
             Bytes program = patternBytes(3000, 1);
             const Bytes mark = versionMark("KLIFPC1 ", 0x00071234);
             // Placed at 2040, as in the local version test. The 16-bit version that comes back is
             // 0x1234 of 0x00071234.
             std::copy(mark.begin(), mark.end(), program.begin() + 2040);
             putDeviceFile("\\klifpc1.exe", program);
         },
         [](std::uint32_t c) {
             std::uint16_t version = 0;
             const std::int32_t status = KLTCP_GetKLFileVersion(c, 4, &version);
             EXPECT_EQ(version, 0x1234);
             return status;
         },
         KLTCP_OK,
         {Wire()
              .u16(4098)
              .u16(26 + 13)
              .u32(0)
              .u16(13)
              .bytes(versionPattern("KLIFPC1 "))
              .zeroTerminated("\\klifpc1.exe")}},
        {"GetKLFileVersion of the package, none installed",
         nullptr,
         [](std::uint32_t c) {
             std::uint16_t version = 99;
             // Kind 9 with nothing installed: the status is KLTCP_OK and the version is reset from
             // 99 to 0.
             const std::int32_t status = KLTCP_GetKLFileVersion(c, 9, &version);
             EXPECT_EQ(version, 0);
             return status;
         },
         KLTCP_OK,
         {Wire()
              .u16(4098)
              .u16(26 + 17)
              .u32(0)
              .u16(17)
              .bytes(versionPattern("ZORF    "))
              .zeroTerminated("/opt/kvt/zorfixd")}},
        {"IsFirmwareUpdateValid",
         [this] { commands().set_update_validity_answer(device(), -2); },
         [](std::uint32_t c) {
             // After command 40, length 24 and a zero 32-bit field, each value goes out as its low
             // 16 bits: -1 as 0xFFFF, 0x12345678 as 0x5678, 0x7FFF8000 as 0x8000.
             const std::int32_t identification[8] = {0, 1, -1, 0x12345678, 0, 0, 4, 0x7FFF8000};
             // The device's answer of -2 becomes the export's return value.
             return KLTCP_IsFirmwareUpdateValid(c, identification);
         },
         -2,
         {Wire().u16(40).u16(24).u32(0).u16(0).u16(1).u16(0xFFFF).u16(0x5678).u16(0).u16(0).u16(4).u16(
             0x8000)}},
        {"Verify",
         [this] {
             // Verify reads the device file from offset 0, asking for 3 bytes, the size of the
             // equal local file.
             putDeviceFile("/v.bin", {1, 2, 3});
             putLocalFile("v.bin", {1, 2, 3});
         },
         [this](std::uint32_t c) { return KLTCP_Verify(c, localFile("v.bin").c_str(), "/v.bin"); },
         KLTCP_OK,
         {Wire().u16(4097).u16(14 + 7).u32(3).u16(7).zeroTerminated("/v.bin").u32(0)}},
    };
    // The cases share one connection and device in order, so files from earlier cases stay in
    // place.
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) c.prepare();
        EXPECT_EQ(c.call(connection), c.status);
        // Waits for the expected count, as writes have no answer to wait for.
        const auto received = takeReceived(c.requests.size());
        ASSERT_EQ(received.size(), c.requests.size());
        for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i].bytes, c.requests[i]) << i;
    }
}

}  // namespace
}  // namespace kltcp::test
