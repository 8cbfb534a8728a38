// One simulated device with the command channels under test control, and a
// connection to it through the exports of libkltcp20. Runs only inside
// scripts/isolated.sh (the fixture skips itself outside).
#pragma once

#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command_channels/command_channels.h"
#include "kvt/devsim/simulator.h"
#include "kvt/test/closed_counter.h"

namespace kltcp::test {

using Data = std::vector<std::uint8_t>;

// The counting stand-in for the network access library's
// Ether_ConnectionClosed, loaded into the test process.
using kvt::test::closedCounter;

class ChannelDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Handlers of a test's own, put in over the device protocol before the
    // simulator starts.
    virtual void replaceHandlers(kvt::devsim::Dispatcher&) {}

    kvt::devsim::Device& device() { return *device_; }
    kvt::devsim::CommandChannels& channels() { return *channels_; }
    // The requests the device received, oldest first, and forgets them.
    std::vector<Data> takeRequests();
    // Returns once the device has served every request sent so far (writes
    // have no answer to wait for).
    void settle();
    // The connection was closed: the socket library no longer knows it.
    void expectClosed();
    void shortAnswerTimeout(std::uint32_t milliseconds);

    std::uint32_t connection = KLTCP_NO_CONNECTION;

  private:
    void start();

    std::unique_ptr<kvt::devsim::Simulator> simulator_;
    std::shared_ptr<kvt::devsim::CommandChannels> channels_;
    kvt::devsim::Device* device_ = nullptr;
    std::uint32_t registration_ = 0;
    bool registered_ = false;
};

}  // namespace kltcp::test
