// The administration files of a simulated device, kept in its file sandbox
// so that they last for the simulator's run (and beyond it with a kept root
// folder) and can be looked at like any device file.
//
// Older devices: the network files "\pctcp.eth", "\pctcp.ppp", "\pctcp.ini",
// the scripts "\open.scr" and "\hangup.scr", "\support.ppp" when the device
// supports PPP and "\dhcp.key" while DHCP is on. Devices with the interface
// parameter exchange: their numbered parameters in "\netparam.ini" (a
// network file with the sections "global" and "interface <index>", keyed by
// the parameters' numbers). A file that is missing when the device is first
// administered in a run is created with the device's defaults; files that
// exist are left as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "network_file.h"

namespace kvt::devsim {
class Device;
}

namespace kvt::devsim::admin {

inline constexpr std::string_view kEthernetFile = "\\pctcp.eth";
inline constexpr std::string_view kParameterFile = "\\netparam.ini";

// Creates the missing administration files of the device's kind.
void create_default_files(const Device& device);

// A device file's contents; nothing when it is missing, refused or not a file.
std::optional<std::string> read_device_file(const Device& device, std::string_view path);
bool write_device_file(const Device& device, std::string_view path, std::string_view contents);
// False when the file is missing or cannot be removed.
bool remove_device_file(const Device& device, std::string_view path);

// A network file of the device; an empty one when it is missing.
NetworkFile load_network_file(const Device& device, std::string_view path);

// The IP address the device's settings give it (network order): its
// configured address when the files hold a valid one, else the address it
// is served on.
uint32_t configured_address_net(const Device& device);

}  // namespace kvt::devsim::admin
