// One simulated device with the file commands under test control, and a
// connection to it through the exports of libkltcp20. Runs only inside
// scripts/isolated.sh (the fixture skips itself outside).
#pragma once

#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_commands/file_commands.h"
#include "kvt/devsim/simulator.h"

namespace kltcp::test {

using Bytes = std::vector<std::uint8_t>;

// Little-endian request bytes, written the way the tests expect them on the wire.
class Wire {
  public:
    Wire& u16(std::uint16_t value);
    Wire& u32(std::uint32_t value);
    Wire& text(const std::string& value);  // without a terminator
    Wire& zeroTerminated(const std::string& value);
    Wire& bytes(const Bytes& value);
    const Bytes& done() const { return bytes_; }
    operator Bytes() const { return bytes_; }

  private:
    Bytes bytes_;
};

Bytes bytesOf(const std::string& text);
Bytes patternBytes(std::size_t size, unsigned seed);
// "KLIFPC1 " or "ZORF    " as 16-bit units (versionPattern), followed by
// `version` (versionMark).
Bytes versionPattern(const std::string& pattern);
Bytes versionMark(const std::string& pattern, std::uint32_t version);

class FileDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    kvt::devsim::Device& device() { return *device_; }
    kvt::devsim::FileCommands& commands() { return *commands_; }
    // The requests the device served since the last call, and forgets them;
    // waits (bounded) until there are at least `atLeast`, as writes have no
    // answer to wait for.
    std::vector<kvt::devsim::ReceivedRequest> takeReceived(std::size_t atLeast = 0);

    // A file in the device's sandbox.
    void putDeviceFile(const std::string& devicePath, const Bytes& contents);
    std::optional<Bytes> deviceFile(const std::string& devicePath);
    // A file in the test's local folder.
    std::string localFile(const std::string& name) const { return (local_ / name).string(); }
    void putLocalFile(const std::string& name, const Bytes& contents);
    Bytes readLocalFile(const std::string& name) const;

    // Answer time-out of the library for tests that wait for one to pass.
    void shortAnswerTimeout(std::uint32_t milliseconds);
    // Returns once the device has served every request sent so far (a request
    // with an answer behind the writes, which have none), and forgets them.
    void settle();
    // A fresh connection (the old one is hung up).
    void reconnect();

    std::uint32_t connection = KLTCP_NO_CONNECTION;

  private:
    std::unique_ptr<kvt::devsim::Simulator> simulator_;
    std::shared_ptr<kvt::devsim::FileCommands> commands_;
    kvt::devsim::Device* device_ = nullptr;
    std::uint32_t registration_ = 0;
    bool registered_ = false;
    std::filesystem::path local_;
    std::string address_ = "127.0.0.31";
};

}  // namespace kltcp::test
