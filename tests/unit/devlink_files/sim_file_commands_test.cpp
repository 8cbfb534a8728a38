// The simulated device's file commands with requests that do not fit:
// whatever the PC sends, the device stays inside its sandbox, answers with a
// status, and keeps the stream in step for the next request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_commands/file_commands.h"
#include "kvt/devsim/device.h"
#include "kvt/test/dispatch_table_fixture.h"

namespace kvt::devsim {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a request in wire order; each call appends and returns the same object, so calls can be
// chained.
struct Request {
    Bytes bytes;
    // Little-endian: the low byte goes first.
    Request& u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    // The low 16 bits come first, then the high ones, which makes the value little-endian as a
    // whole.
    Request& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    Request& text(const std::string& t) {
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
    Request& zero(size_t count = 1) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
};

// A read request (4097) for `wanted` bytes of `path` from offset 0.
Request readRequest(const std::string& path, uint32_t wanted) {
    // `p` counts the path's closing zero byte: "ok" gives p = 3 and a header length of 17.
    const auto p = static_cast<uint16_t>(path.size() + 1);
    return Request().u16(4097).u16(static_cast<uint16_t>(14 + p)).u32(wanted).u16(p).text(path).zero().u32(0);
}

const Bytes NotFoundPiece{0x2F, 0xF3, 0, 0, 0, 0};  // -3281, length 0

class SimulatedFileCommands : public kvt::test::DispatchTableFixture {
  protected:
    void SetUp() override {
        DispatchTableFixture::SetUp();
        // If the base fixture's setup failed, the file commands are not added to the dispatcher.
        if (HasFatalFailure()) return;
        add_file_commands(dispatcher);
    }
    void putFile(const std::string& name, const std::string& contents) {
        std::ofstream(deviceFolder() / name, std::ios::binary) << contents;
    }
};

TEST_F(SimulatedFileCommands, WritesThatCannotBeStoredAreReadAndDropped) {
    putFile("ok", "AB");
    const std::vector<Request> unusable = {
        Request().u16(4096).u16(10 + 12).u32(3).u16(12).text("../outside").zero(2).text("xyz"),  // leaves the
                                                                                                 // root
        Request().u16(4096).u16(10 + 5).u32(3).u16(4).text("abcd").zero().text(
            "xyz"),                                                        // header length != 10 + P
        Request().u16(4096).u16(10 + 1).u32(3).u16(1).zero().text("xyz"),  // empty path
        Request().u16(4096).u16(8).u32(3).text("xyz"),                     // no path field
    };
    // Each unusable write is followed by a valid read of "ok"; the reply is only the read's
    // answer, so the write's 3 data bytes were consumed and the stream stayed in step.
    for (const Request& write : unusable) {
        Bytes input = write.bytes;
        const Bytes read = readRequest("ok", 2).bytes;
        input.insert(input.end(), read.begin(), read.end());
        EXPECT_EQ(serve(input), (Bytes{0, 0, 2, 0, 0, 0, 'A', 'B'})) << "the next request is answered";
    }
    // The device folder sits under folder.path(), so "../outside" would have landed exactly here.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "outside"));
}

TEST_F(SimulatedFileCommands, ReadsThatCannotBeServedAnswerNotFound) {
    std::filesystem::create_directory(folder.path() / "device" / "folder");
    const std::vector<Request> unusable = {
        readRequest("missing", 10), readRequest("folder", 10), readRequest("../../etc/passwd", 10),
        Request().u16(4097).u16(14 + 4).u32(10).u16(5).text("abcd").zero().u32(0),  // header length != 14 + P
    };
    for (const Request& read : unusable) EXPECT_EQ(serve(read.bytes), NotFoundPiece);
}

TEST_F(SimulatedFileCommands, VersionOfAMissingFileIsNotFound) {
    // P = 2 covers "x" and its zero byte; the reply is six zero bytes.
    const auto version = Request().u16(4098).u16(26 + 2).u32(0).u16(2).zero(16).text("x").zero();
    EXPECT_EQ(serve(version.bytes), (Bytes{0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace kvt::devsim
