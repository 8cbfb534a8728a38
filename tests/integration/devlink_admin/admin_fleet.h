// Simulated devices for the administration tests, with the simulator's
// administration handlers under test control (every request recorded), and
// a registration of libkltcp20 on their port. Runs only inside
// scripts/isolated.sh (the fixture skips itself outside).
#pragma once

#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin_datagrams/admin_datagrams.h"
#include "kvt/devsim/simulator.h"

namespace kltcp::test {

// An administration record with its own script buffers.
struct AdminRecord {
    AdminRecord();
    KLTCP_ADMIN_DATA data{};
    std::vector<char> dialScript;
    std::vector<char> hangUpScript;
};

// Copies `text` into a record field of `size` bytes.
void setField(char* field, std::size_t size, const std::string& text);
#define KLTCP_SET_FIELD(record, field, text) \
    ::kltcp::test::setField((record).data.field, sizeof((record).data.field), (text))

class AdminFleetTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    kvt::devsim::Device& device(const std::string& name);
    kvt::devsim::AdminDatagrams& admin() { return *admin_; }
    // The requests of `type` that `name` received since the last forget().
    std::vector<std::vector<std::uint8_t>> received(const std::string& name, std::uint16_t type);
    void forget() { admin_->forget_received(); }

    // A file in a device's sandbox.
    void putDeviceFile(const std::string& name, const std::string& path, const std::string& contents);
    std::optional<std::string> deviceFile(const std::string& name, const std::string& path);

    std::uint32_t registration = 0;

  private:
    std::unique_ptr<kvt::devsim::Simulator> simulator_;
    std::shared_ptr<kvt::devsim::AdminDatagrams> admin_;
    bool registered_ = false;
};

}  // namespace kltcp::test
