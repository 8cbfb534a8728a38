// File transfer against a simulated device: whole files both ways, the read
// pieces, the limits of paths and lengths, and devices that misbehave.
#include <algorithm>
#include <chrono>

#include "file_device.h"

namespace kltcp::test {
namespace {

using FileTransfer = FileDeviceTest;
using kvt::devsim::ReceivedRequest;

// 1048576 bytes. In reads of 8186 bytes this takes 129 reads: 128 × 8186 = 1047808, and the 129th
// brings the last 768.
constexpr std::uint32_t OneMiB = 1 << 20;

// The offset and wanted length of a file read request as received.
std::pair<std::uint32_t, std::uint32_t> offsetAndWanted(const ReceivedRequest& request) {
    // The read request, as request_bytes_test lays it out: command, length field, wanted (bytes 4
    // to 7), path length, path, and the offset in the last 4 bytes.
    const auto& b = request.bytes;
    const auto u32 = [&](std::size_t at) {
        // Reads little-endian, low byte first.
        return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    // Returns {offset, wanted}, the order in which the tests write their pairs.
    return {u32(b.size() - 4), u32(4)};
}

TEST_F(FileTransfer, OneMebibyteMakesTheRoundTripByteForByte) {
    const Bytes contents = patternBytes(OneMiB, 7);
    ASSERT_EQ(KLTCP_WriteToFile(connection, contents.data(), OneMiB, "/mnt/intern/big.bin"), KLTCP_OK);
    // A write has no answer. Waiting for its one request is what makes sure the device stored the
    // file before the sandbox copy is read.
    ASSERT_EQ(takeReceived(1).size(), 1u);
    EXPECT_EQ(deviceFile("/mnt/intern/big.bin"), contents);

    ASSERT_EQ(KLTCP_CopyKLFile(connection, "/mnt/intern/big.bin", localFile("back.bin").c_str()), KLTCP_OK);
    EXPECT_EQ(readLocalFile("back.bin"), contents);

    putLocalFile("up.bin", contents);
    ASSERT_EQ(KLTCP_CopyFile(connection, localFile("up.bin").c_str(), "\\up.bin"), KLTCP_OK);
    // Counts everything received since the last take: the 129 reads of the CopyKLFile above and
    // this one write.
    EXPECT_EQ(takeReceived(130).size(), 130u) << "the copy back in 129 reads, then the write";
    Bytes read(OneMiB);
    std::uint32_t length = OneMiB;
    // This is a single request, which the device answers in pieces.
    ASSERT_EQ(KLTCP_ReadFileToMem(connection, "\\up.bin", 0, read.data(), &length), KLTCP_OK);
    EXPECT_EQ(length, OneMiB);
    EXPECT_EQ(read, contents);
    const auto received = takeReceived(1);
    ASSERT_EQ(received.size(), 1u);
    // (1048576 + 8185) / 8186 is the rounded-up division, 129 pieces.
    EXPECT_EQ(received[0].piece_lengths.size(), (OneMiB + 8185) / 8186) << "pieces of at most 8186 bytes";
}

// Reads of 8186 bytes start at offsets 0, 8186 and 16372. The last one still asks for a full 8186
// but delivers only 20000 − 16372 = 3628 bytes.
TEST_F(FileTransfer, CopyOfTwentyThousandBytesTakesThreeReads) {
    const Bytes contents = patternBytes(20000, 3);
    putDeviceFile("/data/f.bin", contents);
    ASSERT_EQ(KLTCP_CopyKLFile(connection, "/data/f.bin", localFile("f.bin").c_str()), KLTCP_OK);
    EXPECT_EQ(readLocalFile("f.bin"), contents);
    const auto reads = takeReceived(3);
    ASSERT_EQ(reads.size(), 3u);
    const std::pair<std::uint32_t, std::uint32_t> asked[] = {{0, 8186}, {8186, 8186}, {16372, 8186}};
    const std::uint32_t delivered[] = {8186, 8186, 3628};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(offsetAndWanted(reads[i]), asked[i]) << i;
        EXPECT_EQ(reads[i].piece_lengths, std::vector<std::uint32_t>{delivered[i]}) << i;
    }
}

TEST_F(FileTransfer, ReadsEndAsTheFileDoes) {
    putDeviceFile("/f100", patternBytes(100, 1));
    struct Case {
        std::uint32_t offset;
        std::uint32_t wanted;
        std::int32_t status;
        std::uint32_t length;
    };
    // A read that reaches or passes the end of the file gives KLTCP_OK with the bytes there were;
    // 60+8186 yields 40 (100 − 60). One stopping short of the end (0+99) gives KLTCP_MORE_DATA. A
    // read at or past the end gives length 0.
    const Case cases[] = {
        {0, 8186, KLTCP_OK, 100},  {0, 100, KLTCP_OK, 100}, {0, 99, KLTCP_MORE_DATA, 99},
        {60, 8186, KLTCP_OK, 40},  {100, 10, KLTCP_OK, 0},  {5000, 10, KLTCP_OK, 0},
        {0, 20000, KLTCP_OK, 100},
    };
    for (const Case& c : cases) {
        Bytes buffer(c.wanted);
        // length goes in as the buffer size and comes back as the bytes delivered.
        std::uint32_t length = c.wanted;
        EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/f100", c.offset, buffer.data(), &length), c.status)
            << c.offset << "+" << c.wanted;
        EXPECT_EQ(length, c.length) << c.offset << "+" << c.wanted;
    }
}

TEST_F(FileTransfer, AMissingDeviceFileGivesTheDeviceStatusAndKeepsTheConnection) {
    Bytes buffer(50);
    std::uint32_t length = 50;
    // The device's not-found status comes back unchanged, and length is left at what was still
    // wanted.
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/nothing", 0, buffer.data(), &length), KLTCP_ERR_NOTFOUND);
    EXPECT_EQ(length, 50u) << "the bytes still wanted";
    EXPECT_EQ(KLTCP_CopyKLFile(connection, "/nothing", localFile("n").c_str()), KLTCP_ERR_NOTFOUND);
    // The same connection then serves a read, so the failure did not close it.
    putDeviceFile("/there", {1});
    length = 50;
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/there", 0, buffer.data(), &length), KLTCP_OK);
}

TEST_F(FileTransfer, NothingIsSentForEmptyWritesReadsAndFiles) {
    std::uint32_t length = 0;
    // A zero-length read sends nothing and reports KLTCP_MORE_DATA with length 0, even with a null
    // buffer. A null buffer with a non-zero length is refused instead (see
    // MissingArgumentsAreRefused).
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/x", 0, nullptr, &length), KLTCP_MORE_DATA);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(KLTCP_WriteToFile(connection, nullptr, 0, "/x"), KLTCP_OK);
    putLocalFile("empty", {});
    // An empty local file is a read error and a missing one is an open error. localFile("") names
    // the temporary folder itself, which also fails to open.
    EXPECT_EQ(KLTCP_CopyFile(connection, localFile("empty").c_str(), "/x"), KLTCP_ERR_FILEREAD);
    EXPECT_EQ(KLTCP_CopyFile(connection, localFile("missing").c_str(), "/x"), KLTCP_ERR_FILEOPEN);
    EXPECT_EQ(KLTCP_CopyFile(connection, localFile("").c_str(), "/x"), KLTCP_ERR_FILEOPEN) << "a folder";
    // The connection is still in step: the next request is answered.
    putDeviceFile("/y", {5, 6});
    Bytes buffer(2);
    length = 2;
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/y", 0, buffer.data(), &length), KLTCP_OK);
    const auto received = takeReceived(1);
    ASSERT_EQ(received.size(), 1u);
    // Only the final read reached the device; 4097 is the read command, as in the ReadFileToMem
    // request bytes.
    EXPECT_EQ(received[0].command, 4097);
}

TEST_F(FileTransfer, DevicePathsUpTo255CharactersAreSent) {
    // 255 characters. The path field counts the terminator, so 256 is the largest field sent.
    const std::string longest = "\\" + std::string(254, 'p');
    const Bytes data{1, 2};
    ASSERT_EQ(KLTCP_WriteToFile(connection, data.data(), 2, longest.c_str()), KLTCP_OK);
    const auto received = takeReceived(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes,
              Bytes(Wire().u16(4096).u16(10 + 256).u32(2).u16(256).zeroTerminated(longest).bytes(data)));
    EXPECT_EQ(deviceFile(longest), data);
}

TEST_F(FileTransfer, DevicePathsOf256CharactersOrMoreAreRefusedBeforeSending) {
    // 256 characters, one more than the longest path accepted.
    const std::string tooLong = "/" + std::string(255, 'q');
    const std::string muchTooLong(70000, 'r');  // would not even fit the 16-bit length field
    putLocalFile("l", {1});
    Bytes buffer(4);
    // Every export must refuse both paths before sending anything; the single request taken at the
    // end confirms it.
    for (const std::string& path : {tooLong, muchTooLong}) {
        std::uint32_t length = 4;
        EXPECT_EQ(KLTCP_WriteToFile(connection, buffer.data(), 4, path.c_str()), KLTCP_ERR_RANGE);
        EXPECT_EQ(KLTCP_CopyFile(connection, localFile("l").c_str(), path.c_str()), KLTCP_ERR_RANGE);
        EXPECT_EQ(KLTCP_ReadFileToMem(connection, path.c_str(), 0, buffer.data(), &length), KLTCP_ERR_RANGE);
        EXPECT_EQ(KLTCP_CopyKLFile(connection, path.c_str(), localFile("c").c_str()), KLTCP_ERR_RANGE);
        EXPECT_EQ(KLTCP_Verify(connection, localFile("l").c_str(), path.c_str()), KLTCP_ERR_RANGE);
    }
    std::uint32_t length = 4;
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/none", 0, buffer.data(), &length), KLTCP_ERR_NOTFOUND);
    EXPECT_EQ(takeReceived(1).size(), 1u) << "only the last read reached the device";
}

TEST_F(FileTransfer, MissingArgumentsAreRefused) {
    std::uint32_t length = 4;
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(KLTCP_WriteToFile(connection, buffer, 4, nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_WriteToFile(connection, nullptr, 4, "/x"), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_CopyFile(connection, nullptr, "/x"), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_CopyFile(connection, "/tmp/x", nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, nullptr, 0, buffer, &length), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/x", 0, nullptr, &length), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/x", 0, buffer, nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_CopyKLFile(connection, nullptr, "/tmp/x"), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_CopyKLFile(connection, "/x", nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_GetKLFileVersion(connection, 4, nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_Verify(connection, nullptr, "/x"), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_IsFirmwareUpdateValid(connection, nullptr), KLTCP_ERR_NULLARG);
    // With atLeast 0 nothing is awaited; none of the refused calls sent a request.
    EXPECT_TRUE(takeReceived().empty());
}

TEST_F(FileTransfer, AFileThatVanishesWhileReadEndsTheReadWithTheDeviceStatus) {
    const Bytes contents = patternBytes(30000, 5);
    putDeviceFile("/v.bin", contents);
    // After serving two pieces, the simulated device loses the file.
    commands().set_faults(device(), {.vanish_after_pieces = 2});
    Bytes buffer(30000, 0);
    std::uint32_t length = 30000;
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/v.bin", 0, buffer.data(), &length), KLTCP_ERR_NOTFOUND);
    // 30000 − 2 × 8186 = 13628 bytes are still wanted, and the first 16372 bytes were already
    // copied into the buffer.
    EXPECT_EQ(length, 30000u - 2 * 8186) << "the bytes still wanted";
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2 * 8186, contents.begin()))
        << "the pieces before";
    EXPECT_FALSE(deviceFile("/v.bin"));
}

TEST_F(FileTransfer, AnAnswerShorterThanAnnouncedEndsInATimeOutAndClosesTheConnection) {
    putDeviceFile("/s.bin", patternBytes(100, 2));
    // The device's answer is 10 bytes shorter than it announces, so the library waits for bytes
    // that never come.
    commands().set_faults(device(), {.short_by = 10});
    shortAnswerTimeout(200);  // each piece is awaited 200 + 1500 ms
    Bytes buffer(8186);
    std::uint32_t length = 8186;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KLTCP_ReadFileToMem(connection, "/s.bin", 0, buffer.data(), &length), KLTCP_ERR_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // 1600 to 3200 ms brackets the one piece's wait of 200 + 1500 ms with slack on both sides.
    EXPECT_GE(waited, std::chrono::milliseconds(1600));
    EXPECT_LT(waited, std::chrono::milliseconds(1700 + 1500));
    EXPECT_EQ(length, 8186u);
    // The time-out closed the connection, so any negative status passes here.
    EXPECT_LT(KLTCP_ReadFileToMem(connection, "/s.bin", 0, buffer.data(), &length), 0) << "connection closed";
}

TEST_F(FileTransfer, AnAnswerCutByTheDeviceEndsTheCopy) {
    putDeviceFile("/c.bin", patternBytes(20000, 4));
    // Reads all the knobs, changes one and sets them back, leaving the others as they were.
    auto knobs = device().faults().get();
    knobs.cut_after = 3000;  // in the first answer
    device().faults().set(knobs);
    const std::int32_t status = KLTCP_CopyKLFile(connection, "/c.bin", localFile("c.bin").c_str());
    // Either status is accepted. The copy must end without data in the local file.
    EXPECT_TRUE(status == KLTCP_ERR_EMPTYREAD || status == KLTCP_ERR_CLOSED) << status;
    // A file that was never created also reads as empty, so this holds whether the local file is
    // missing or empty.
    EXPECT_TRUE(readLocalFile("c.bin").empty());
}

TEST_F(FileTransfer, LostAnswersEndInATimeOut) {
    auto knobs = device().faults().get();
    // The device serves requests but sends no answer to any of them.
    knobs.drop_answers = true;
    device().faults().set(knobs);
    shortAnswerTimeout(100);
    std::uint16_t version = 0;
    EXPECT_EQ(KLTCP_GetKLFileVersion(connection, 4, &version), KLTCP_ERR_TIMEOUT);
    // A time-out closes the connection (see the short-answer test), so the second call needs a
    // fresh one.
    reconnect();
    const std::int32_t identification[8] = {};
    EXPECT_EQ(KLTCP_IsFirmwareUpdateValid(connection, identification), KLTCP_ERR_TIMEOUT);
}

}  // namespace
}  // namespace kltcp::test
