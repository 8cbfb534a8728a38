/*
 * Builds a device from its configuration, file sandbox and port, and keeps its long name behind
 * mutex_ so that reading and renaming it do not race.
 */
#include "kvt/devsim/device.h"

#include "kvt/devsim/device_model.h"

namespace kvt::devsim {

Device::Device(DeviceConfig config, FileSandbox files, uint16_t port)
    : config_(std::move(config)), files_(std::move(files)), port_(port), long_name_(config_.long_name) {
    // The fault knobs start as the configuration gives them; faults().set can replace them later.
    faults_.set(config_.faults);
    install_device_model(memory_, config_);
}

std::string Device::long_name() const {
    std::lock_guard lock(mutex_);
    return long_name_;
}

void Device::set_long_name(std::string long_name) {
    std::lock_guard lock(mutex_);
    long_name_ = std::move(long_name);
}

}  // namespace kvt::devsim
