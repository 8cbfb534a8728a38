/*
 * Opens a file sandbox at `folder` and builds the device from it and `config`; when the sandbox
 * cannot be opened, it returns nullptr and leaves the sandbox's message in `error`.
 */
#include "kvt/test/device_in_folder.h"

#include <utility>

#include "kvt/devsim/file_sandbox.h"

namespace kvt::test {

std::unique_ptr<devsim::Device> openDeviceIn(const std::filesystem::path& folder, devsim::DeviceConfig config,
                                             std::string& error) {
    auto files = devsim::FileSandbox::open(folder, error);
    if (!files) return nullptr;
    return std::make_unique<devsim::Device>(std::move(config), std::move(*files));
}

}  // namespace kvt::test
