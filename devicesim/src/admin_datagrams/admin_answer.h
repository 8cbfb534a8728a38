// What every administration answer of a simulated device shares: the header,
// whether a request is meant for the device, and the PC address and sequence
// number the answer carries (with the device's faults applied).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "admin_datagrams.h"

namespace kvt::devsim::admin {

inline constexpr size_t kNameField = 17;
inline constexpr size_t kMaxName = 16;

// True when the device name field at `at` names this device.
bool addressed_to(const Device& device, std::span<const uint8_t> request, size_t at);

struct AnswerTo {
    uint32_t pc_net = 0;
    uint16_t sequence = 0;
};
// The PC the request came from and its sequence number, as the answer names them.
AnswerTo answer_to(const AdminDatagrams& control, const Device& device, const Datagram& request,
                   uint16_t sequence = 0);

// `size` zero bytes behind the header with `type`.
std::vector<uint8_t> admin_answer(uint16_t type, size_t size);
void put_address(std::span<uint8_t> answer, size_t at, uint32_t address_net);

}  // namespace kvt::devsim::admin
