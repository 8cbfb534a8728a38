// One simulated device, "Dev", served through a dispatch table from a byte
// buffer: no sockets, no threads. A test puts its handlers into `dispatcher`
// and hands the PC's bytes to serve().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "kvt/devsim/device.h"
#include "kvt/devsim/dispatch.h"
#include "kvt/test/temp_folder.h"

namespace kvt::test {

class DispatchTableFixture : public ::testing::Test {
  protected:
    // Makes the device, with its files in deviceFolder().
    void SetUp() override;

    // Serves everything in `input`, as one connection to its end; the
    // device's answers.
    std::vector<std::uint8_t> serve(const std::vector<std::uint8_t>& input);
    std::filesystem::path deviceFolder() const { return folder.path() / "device"; }

    TempFolder folder;
    std::unique_ptr<devsim::Device> device;
    devsim::Dispatcher dispatcher;
};

}  // namespace kvt::test
