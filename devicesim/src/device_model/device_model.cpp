/*
 * Installs the device model into memory, calling the identity words, program, flash sector and
 * processor installers in order.
 */
#include "kvt/devsim/device_model.h"

#include "model_parts.h"

namespace kvt::devsim {

void install_device_model(DeviceMemory& memory, const DeviceConfig& config) {
    model::install_identity_words(memory, config);
    model::install_program(memory, config);
    model::install_flash_sector(memory, config);
    model::install_processor(memory, config);
}

}  // namespace kvt::devsim
