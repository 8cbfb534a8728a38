// Builds a framed request (little-endian) for the simulator's tests.
#pragma once

#include <cstdint>
#include <vector>

namespace kvt::devsim::fakes {

// Command, header length (8 + fields), data length, the fields, then the data.
inline std::vector<uint8_t> frame(uint16_t command, const std::vector<uint8_t>& fields, uint32_t data_length,
                                  const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> out;
    const auto put = [&out](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(command, 2);
    put(static_cast<uint32_t>(8 + fields.size()), 2);
    put(data_length, 4);
    for (uint8_t b : fields) out.push_back(b);
    for (uint8_t b : data) out.push_back(b);
    return out;
}

}  // namespace kvt::devsim::fakes
