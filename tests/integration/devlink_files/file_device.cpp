/*
 * Builds the fixture behind the file tests. SetUp starts a one-device simulator on a free port
 * with the file commands recording, makes a private temporary folder, registers with the library
 * on the simulator's port and connects to the device's address. Each request the device serves
 * piles up in the shared command recorder: takeReceived polls it, and settle puts an answered
 * request behind the unanswered writes before clearing it. TearDown undoes the setup in reverse
 * and sets the answer time-out back. The Wire helpers build the little-endian request bytes that
 * the tests compare against.
 */
#include "file_device.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "kvt/devsim/device_protocol.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace kltcp::test {
namespace {

// The one device, at the address reconnect dials; SetUp finds it by the name Files1.
constexpr const char* Fleet = R"(
[device]
name = Files1
type = 25
address = 127.0.0.31
)";

}  // namespace

// Low byte first, so u16(0x1234) appends 0x34 and then 0x12.
Wire& Wire::u16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

// Two 16-bit halves with the low half first, so u32(0x01020304) appends 04 03 02 01.
Wire& Wire::u32(std::uint32_t value) {
    return u16(static_cast<std::uint16_t>(value)).u16(static_cast<std::uint16_t>(value >> 16));
}

Wire& Wire::text(const std::string& value) {
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
}

// Appends the text and one 0 byte, so "/a" adds 3 bytes. This is why the tests count a path field
// as its characters plus one.
Wire& Wire::zeroTerminated(const std::string& value) {
    text(value);
    bytes_.push_back(0);
    return *this;
}

Wire& Wire::bytes(const Bytes& value) {
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
}

Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// mt19937 is fully specified, so the same seed always gives the same bytes and a test can rebuild
// the contents it expects. Each byte is the low 8 bits of one draw.
Bytes patternBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& byte : out) byte = static_cast<std::uint8_t>(random());
    return out;
}

Bytes versionPattern(const std::string& pattern) {
    Wire wire;
    // Widening through uint8_t keeps a char above 127 from sign-extending. Each character becomes
    // its byte followed by 0, so "AB" gives 41 00 42 00.
    for (char c : pattern) wire.u16(static_cast<std::uint8_t>(c));
    return wire;
}

Bytes versionMark(const std::string& pattern, std::uint32_t version) {
    // This is the mark the version tests plant inside a file: the widened pattern immediately
    // followed by the 4-byte version.
    return Wire().bytes(versionPattern(pattern)).u32(version);
}

void FileDeviceTest::SetUp() {
    // The skip comes before anything is started, so TearDown then finds nothing to undo except the
    // time-out reset.
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "runs only inside scripts/isolated.sh";
    kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
    // The file commands must be on the dispatcher before the simulator starts with it. commands_
    // keeps a shared handle so tests can read the recorded requests and set faults.
    commands_ = kvt::devsim::add_file_commands(dispatcher);
    commands_->record(true);
    std::string error;
    simulator_ = kvt::test::startOnFreePort(Fleet, error, dispatcher);
    ASSERT_TRUE(simulator_) << error;
    device_ = simulator_->device("Files1");

    // mkdtemp replaces the XXXXXX in place in the string's buffer, so folder holds the created
    // name afterwards.
    std::string folder = (std::filesystem::temp_directory_path() / "kvt-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    local_ = folder;

    ASSERT_EQ(KLTCP_RegisterToNet(std::to_string(simulator_->port()).c_str(), &registration_), KLTCP_OK);
    // Set only after a successful registration, so TearDown unregisters only what was registered.
    registered_ = true;
    reconnect();
}

void FileDeviceTest::TearDown() {
    // Undoes any shortAnswerTimeout, so the next test starts with 45000 ms again.
    KLTCP_SetCooperationMode(0, 20, 5, 0, 45000);
    if (connection != KLTCP_NO_CONNECTION) NetHangup(connection);
    if (registered_) KLTCP_UnRegisterFromNet(registration_);
    if (simulator_) simulator_->stop();
    // remove_all with an error_code does not throw, so a failed cleanup cannot fail the test.
    std::error_code ignored;
    if (!local_.empty()) std::filesystem::remove_all(local_, ignored);
}

void FileDeviceTest::reconnect() {
    // Only one connection is held at a time. The ASSERT_EQ below only returns from this helper,
    // not from the calling test.
    if (connection != KLTCP_NO_CONNECTION) NetHangup(connection);
    ASSERT_EQ(
        NetCall(registration_, address_.c_str(), std::to_string(simulator_->port()).c_str(), &connection),
        KLTCP_OK);
}

void FileDeviceTest::settle() {
    std::uint16_t version = 0;
    // Kind 4 gets an answer. Once it returns, the device has served every write sent before it,
    // and all of them, this request included, are then forgotten.
    ASSERT_EQ(KLTCP_GetKLFileVersion(connection, 4, &version), KLTCP_OK);
    commands_->forget_received();
}

std::vector<kvt::devsim::ReceivedRequest> FileDeviceTest::takeReceived(std::size_t atLeast) {
    // Polls every 2 ms for up to 10 s and stops as soon as atLeast requests are there. With
    // atLeast 0 it takes whatever is there without waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto received = commands_->received(*device_);
    while (received.size() < atLeast && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        received = commands_->received(*device_);
    }
    // Forgets even when fewer than atLeast arrived, so the next call starts afresh.
    commands_->forget_received();
    return received;
}

void FileDeviceTest::putDeviceFile(const std::string& devicePath, const Bytes& contents) {
    const auto file = device_->files().resolve(devicePath);
    // A path that the sandbox cannot resolve fails the test here.
    ASSERT_TRUE(file) << devicePath;
    // Parent folders are created so nested device paths such as /mnt/intern/big.bin can be placed.
    std::filesystem::create_directories(file->parent_path());
    std::ofstream(*file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
}

std::optional<Bytes> FileDeviceTest::deviceFile(const std::string& devicePath) {
    const auto file = device_->files().resolve(devicePath);
    // Returns nullopt both for a path outside the sandbox and for a file that does not exist. An
    // existing empty file gives empty bytes.
    if (!file || !std::filesystem::exists(*file)) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FileDeviceTest::putLocalFile(const std::string& name, const Bytes& contents) {
    std::ofstream(localFile(name), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
}

Bytes FileDeviceTest::readLocalFile(const std::string& name) const {
    std::ifstream in(localFile(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FileDeviceTest::shortAnswerTimeout(std::uint32_t milliseconds) {
    // Only the last argument differs from the values TearDown restores.
    KLTCP_SetCooperationMode(0, 20, 5, 0, milliseconds);
}

}  // namespace kltcp::test
