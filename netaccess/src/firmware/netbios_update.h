// The NetBIOS firmware update, built on the flash exports: the device data
// saved before and restored after, and the flash programming of a KLB body.
#pragma once

#include <netvan20.h>

#include <cstdint>
#include <span>

namespace netvan::firmware {

// The device data record from the flash and the long name.
std::int32_t readDeviceData(std::int32_t session, ETHER_DEVICE_DATA& data);
// The record put back into the first flash sector after an update.
std::int32_t restoreDeviceData(std::int32_t session, const ETHER_DEVICE_DATA& data);
// Erases the program sectors and writes every record of the body.
std::int32_t programFlash(std::int32_t session, std::span<const std::uint16_t> body);

}  // namespace netvan::firmware
