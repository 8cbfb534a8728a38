/*
 * Checks Dispatcher: commands registered with on_command are served one request after another from
 * a ScriptedStream until the peer closes, and an unknown command, a handler that closes or throws,
 * or short request data ends the connection. Fault knobs are read from the device for each
 * request, and problems reach the log callback as text lines. Datagrams are dispatched by the
 * message type that follows the admin header. ScratchDevice gives each device a file sandbox in a
 * temporary folder and removes the folder when it is destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kvt/devsim/device.h"
#include "kvt/devsim/dispatch.h"
#include "scripted_stream.h"

namespace kvt::devsim {
namespace {
using fakes::frame;
using fakes::RecordingPause;
using fakes::ScriptedStream;

// A device whose (unused) file root is a scratch folder removed with it.
class ScratchDevice {
  public:
    explicit ScratchDevice(const char* name) {
        std::string pattern = (std::filesystem::temp_directory_path() / "devsim-dispatch-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the pattern in place, and on failure the folder is left
        // empty.
        folder_ = mkdtemp(pattern.data()) ? pattern : "";
        DeviceConfig config;
        config.name = name;
        std::string error;
        auto files = FileSandbox::open(folder_ / name, error);
        EXPECT_TRUE(files) << error;
        device_ = std::make_unique<Device>(config, std::move(*files));
    }
    ~ScratchDevice() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(folder_, ec);
    }
    Device& operator*() { return *device_; }
    Device* operator->() { return device_.get(); }

  private:
    std::filesystem::path folder_;
    std::unique_ptr<Device> device_;
};

// Command 100: answers the data that follows (data length in bytes) twice as long: each byte doubled.
Next echo_twice(Device&, Request& request) {
    // The data length is in bytes; if fewer bytes arrive, read_data fails and the connection is
    // closed without an answer.
    std::vector<uint8_t> data(request.data_length());
    if (!request.read_data(data)) return Next::close;
    std::vector<uint8_t> answer;
    // Each byte is written twice, e.g. {1, 2} becomes {1, 1, 2, 2}.
    for (uint8_t b : data) answer.insert(answer.end(), {b, b});
    request.answer().write(answer);
    return Next::serve;
}

class DevsimConnection : public ::testing::Test {
  protected:
    // Command 100 echoes, 101 asks for the connection to close and 102 throws, so each way of
    // ending has a handler.
    DevsimConnection() : device_("DISPATCH1") {
        dispatcher_.on_command(100, echo_twice);
        dispatcher_.on_command(101, [](Device&, Request&) { return Next::close; });
        dispatcher_.on_command(102, [](Device&, Request&) -> Next { throw std::runtime_error("boom"); });
    }
    void serve() {
        // Log lines are kept so tests can check what was reported, and how many lines.
        dispatcher_.serve_connection(*device_, stream_, pause_,
                                     [this](std::string_view line) { log_.emplace_back(line); });
    }

    ScratchDevice device_;
    Dispatcher dispatcher_;
    ScriptedStream stream_;
    RecordingPause pause_;
    std::vector<std::string> log_;
};

TEST_F(DevsimConnection, ServesRequestsUntilThePeerCloses) {
    stream_.feed(frame(100, {}, 2, {1, 2}));
    // The second request arrives one byte at a time and must be served like the first.
    stream_.feed_bytewise(frame(100, {}, 1, {9}));
    serve();
    EXPECT_EQ(stream_.written, (std::vector<uint8_t>{1, 1, 2, 2, 9, 9}));
    EXPECT_TRUE(log_.empty());
}

TEST_F(DevsimConnection, UnknownCommandEndsTheConnection) {
    stream_.feed(frame(100, {}, 1, {5}));
    // Only the first answer is written: the request after the unknown command is never served, and
    // exactly one log line names the device and the command.
    stream_.feed(frame(7777, {}, 0));
    stream_.feed(frame(100, {}, 1, {6}));
    serve();
    EXPECT_EQ(stream_.written, (std::vector<uint8_t>{5, 5}));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "DISPATCH1: unknown command 7777, connection closed");
}

TEST_F(DevsimConnection, HandlerCloseAndHandlerFailureEndTheConnection) {
    // Each round uses a fresh stream and no log callback; neither ending writes anything, and the
    // request after it is not served.
    for (const uint16_t first : {101, 102}) {
        ScriptedStream stream;
        stream.feed(frame(first, {}, 0));
        stream.feed(frame(100, {}, 1, {6}));
        dispatcher_.serve_connection(*device_, stream, pause_, nullptr);
        EXPECT_TRUE(stream.written.empty()) << first;
    }
}

TEST_F(DevsimConnection, ShortDataEndsTheConnectionWithoutAnswer) {
    // Four data bytes are announced but only two arrive, so echo_twice closes before answering.
    stream_.feed(frame(100, {}, 4, {1, 2}));
    serve();
    EXPECT_TRUE(stream_.written.empty());
}

TEST_F(DevsimConnection, FaultsAreTakenFromTheDeviceForEveryRequest) {
    FaultKnobs faults;
    faults.corrupt_bytes = 1;
    device_->faults().set(faults);
    stream_.feed(frame(100, {}, 1, {0x0F}));
    serve();
    // corrupt_bytes 1 inverts only the first byte of the answer {0x0F, 0x0F}, giving 0xF0 and
    // 0x0F.
    EXPECT_EQ(stream_.written, (std::vector<uint8_t>{0xF0, 0x0F}));

    faults = {};
    faults.cut_after = 1;
    // The new knobs are set between connections; a cut after one byte closes the stream, so the
    // second request is never answered.
    device_->faults().set(faults);
    ScriptedStream cut;
    cut.feed(frame(100, {}, 1, {3}));
    cut.feed(frame(100, {}, 1, {4}));
    dispatcher_.serve_connection(*device_, cut, pause_, nullptr);
    EXPECT_EQ(cut.written, std::vector<uint8_t>{3});
    EXPECT_TRUE(cut.closed);
}

TEST_F(DevsimConnection, BrokenHeaderIsLogged) {
    // Only three bytes arrive, too few for a whole request header, and the failure is logged.
    stream_.feed({100, 0, 12});
    serve();
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("inside a request header"), std::string::npos);
}

// Keeps every reply so a test can count replies and inspect them; send_to is ignored.
class RecordingOut : public DatagramOut {
  public:
    void reply(std::span<const uint8_t> bytes) override { replies.emplace_back(bytes.begin(), bytes.end()); }
    void send_to(uint32_t, uint16_t, std::span<const uint8_t>) override {}
    std::vector<std::vector<uint8_t>> replies;
};

TEST(DevsimDatagramDispatch, ByMessageTypeAfterTheAdminHeader) {
    ScratchDevice device("DISPATCH2");
    Dispatcher dispatcher;
    // The reply ends with the datagram's message type, which the check on its last byte depends
    // on.
    dispatcher.on_datagram(4, [](Device& d, const Datagram& datagram, DatagramOut& out) {
        std::vector<uint8_t> answer = {0x23, 0x14, 5, 0};
        answer.insert(answer.end(), d.name().begin(), d.name().end());
        answer.push_back(static_cast<uint8_t>(datagram.message_type));
        out.reply(answer);
    });
    RecordingOut out;
    const std::vector<uint8_t> status = {0x23, 0x14, 4, 0};
    // handle_datagram returns true when a handler for the message type runs.
    EXPECT_TRUE(dispatcher.handle_datagram(*device, {status}, out));
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(out.replies[0].back(), 4);

    for (const std::vector<uint8_t>& ignored : std::vector<std::vector<uint8_t>>{
             {0x23, 0x14, 1, 0, 7, 0},  // no handler for type 1
             {0x23, 0x15, 4, 0},        // wrong header
             {0x23, 0x14, 4},           // too short for a header
             {},
         }) {
        // Each ignored datagram returns false and adds no reply, so the count stays at one.
        EXPECT_FALSE(dispatcher.handle_datagram(*device, {ignored}, out));
    }
    EXPECT_EQ(out.replies.size(), 1u);
    // The message type is read from bytes 2 and 3, low byte first: 0x16 and 0x01 give 0x0116.
    EXPECT_EQ(admin_message_type(std::vector<uint8_t>{0x23, 0x14, 0x16, 0x01}), 0x0116);
}

}  // namespace
}  // namespace kvt::devsim
