// The NetBIOS flash of a device (netbios_mode.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace kvt::devsim {
class Device;
}

namespace kvt::devsim::netbios {

inline constexpr size_t kFlashLongNameWords = 16;

// Erased, with the firmware version word and the long name (at start).
void install_netbios_flash(Device& device);
// The long name in its flash words (NUL-padded, two characters a word).
void put_flash_long_name(Device& device, std::string_view name);

}  // namespace kvt::devsim::netbios
