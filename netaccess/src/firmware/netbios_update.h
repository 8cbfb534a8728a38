// The firmware update over NetBIOS: the device's own data read from its
// flash and written back, and the flash programmed from a KLB file.
#pragma once

#include <cstdint>

struct ETHER_DEVICE_DATA;

namespace netvan::firmware {

std::int32_t getDeviceData(std::int32_t session, ETHER_DEVICE_DATA& data);
std::int32_t setDeviceData(std::int32_t session, const ETHER_DEVICE_DATA& data);
// Erases the five program sectors and writes every record of the file.
std::int32_t updateDevice(std::int32_t session, const char* fileName);
// Device data, update, device data back, verify: the first failure.
std::int32_t updateOverNetbios(std::int32_t session, std::int32_t fileKind, const char* fileName);

}  // namespace netvan::firmware
