#include "datagram_answers.h"

#include <algorithm>
#include <cstring>

#include "../discovery/device_records.h"
#include "../discovery/discovery_wire.h"
#include "netbios_calls.h"

namespace kvt::devsim::netbios {
namespace {

// Where the status answer takes each field of the status record from: its
// offset there, its offset in the answer, its size.
struct Field {
    size_t record;
    size_t answer;
    size_t size;
};
constexpr Field kStatusFields[] = {
    {38, 7, 4},    // software version
    {44, 41, 4},   // device word (32-bit)
    {48, 45, 2},   // device type
    {50, 47, 2},   // device word (16-bit)
    {52, 49, 2},   // year
    {54, 51, 4},   // serial number
    {58, 55, 36},  // family text
    {96, 93, 2},   // run state
};
constexpr uint16_t kConnectedWord = 4;

}  // namespace

std::array<uint8_t, kStatusAnswerSize> status_answer(const Device& device) {
    const auto record = discovery::status_record(device);
    std::array<uint8_t, kStatusAnswerSize> answer{};
    answer[0] = kStatusDatagram;
    discovery::put_u16(answer, 1, kStatusDatagram);
    for (const Field& field : kStatusFields) {
        std::memcpy(answer.data() + field.answer, record.data() + field.record, field.size);
    }
    const std::string& pc = device.config().connected_pc;
    discovery::put_u16(answer, 15, pc.empty() ? 0 : kConnectedWord);
    if (!pc.empty()) {
        const Name pc_name = padded_name(pc);
        std::copy(pc_name.begin(), pc_name.end(), answer.begin() + 23);
    }
    return answer;
}

std::array<uint8_t, kSearchAnswerSize> search_answer(const Device& device) {
    std::array<uint8_t, kSearchAnswerSize> answer{};
    answer[0] = kSearchDatagram;
    const Name name = padded_name(device.name());
    std::copy(name.begin(), name.end(), answer.begin() + 1);
    const std::string long_name = device.long_name();
    std::copy_n(long_name.begin(), std::min<size_t>(long_name.size(), 32), answer.begin() + 17);
    return answer;
}

std::array<uint8_t, 3> cancel_answer(uint16_t result) {
    return {kCancelDatagram, static_cast<uint8_t>(result), static_cast<uint8_t>(result >> 8)};
}

}  // namespace kvt::devsim::netbios
