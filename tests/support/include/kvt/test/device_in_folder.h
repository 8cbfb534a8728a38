// A simulated device with its files in a folder of the test's, without a
// simulator around it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "kvt/devsim/device.h"
#include "kvt/devsim/fleet.h"

namespace kvt::test {

// The device of `config` with its file sandbox at `folder` (made when
// missing); nullptr with `error` set when the sandbox cannot be opened.
std::unique_ptr<devsim::Device> openDeviceIn(const std::filesystem::path& folder, devsim::DeviceConfig config,
                                             std::string& error);

}  // namespace kvt::test
