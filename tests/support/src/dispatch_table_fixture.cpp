/*
 * Serves one connection from memory. SetUp makes device "Dev" in its folder. serve wraps the input
 * in a BufferStream and passes it, with a NoPause, to the fixture's dispatcher. The bytes the
 * device wrote come back as the result, so a test needs no socket and no thread.
 */
#include "kvt/test/dispatch_table_fixture.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "kvt/devsim/byte_stream.h"
#include "kvt/test/device_in_folder.h"

namespace kvt::test {
namespace {

// The PC's bytes in, the device's answers out.
class BufferStream : public devsim::ByteStream {
  public:
    explicit BufferStream(std::vector<std::uint8_t> input) : input_(std::move(input)) {}
    long read_some(std::span<std::uint8_t> buffer) override {
        // Once the input is used up, n is 0 and read_some returns 0, as a peer that closed would.
        const std::size_t n = std::min(buffer.size(), input_.size() - position_);
        std::copy_n(input_.begin() + static_cast<long>(position_), n, buffer.begin());
        position_ += n;
        return static_cast<long>(n);
    }
    // Every answer is appended to written, which serve returns; returning true means a write never
    // fails here.
    bool write_all(std::span<const std::uint8_t> data) override {
        written.insert(written.end(), data.begin(), data.end());
        return true;
    }
    // close leaves written untouched, so serve can still return it after the connection is served.
    void close() override {}
    std::vector<std::uint8_t> written;

  private:
    std::vector<std::uint8_t> input_;
    std::size_t position_ = 0;
};

// Waits that end at once: a buffer has nothing more to wait for.
class NoPause : public devsim::Pause {
  public:
    // Returning true at once means a pause asked for by the dispatcher costs no time.
    bool wait_ms(std::uint32_t) override { return true; }
};

}  // namespace

void DispatchTableFixture::SetUp() {
    devsim::DeviceConfig config;
    config.name = "Dev";
    std::string error;
    device = openDeviceIn(deviceFolder(), std::move(config), error);
    // A fatal assertion in SetUp skips the test body, so serve never runs with a null device.
    ASSERT_TRUE(device) << error;
}

std::vector<std::uint8_t> DispatchTableFixture::serve(const std::vector<std::uint8_t>& input) {
    BufferStream stream(input);
    NoPause pause;
    dispatcher.serve_connection(*device, stream, pause, nullptr);
    return stream.written;
}

}  // namespace kvt::test
