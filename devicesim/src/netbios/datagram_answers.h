// The answers of a device to the NetBIOS datagrams (layouts in netbios_mode.h),
// built from the same values as its status record on the TCP/IP side.
#pragma once

#include <array>
#include <cstdint>

#include "kvt/devsim/device.h"
#include "kvt/devsim/netbios_mode.h"

namespace kvt::devsim::netbios {

std::array<uint8_t, kStatusAnswerSize> status_answer(const Device& device);
std::array<uint8_t, kSearchAnswerSize> search_answer(const Device& device);
std::array<uint8_t, 3> cancel_answer(uint16_t result);

}  // namespace kvt::devsim::netbios
