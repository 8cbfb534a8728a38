// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, most
// significant bit first, no final inversion (check value 0x29B1 for
// "123456789"). The running value lives in each Crc16 object, never in a
// process-wide variable, so checksums of several updates can run side by side.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kltcp {

class Crc16 {
  public:
    void update(std::span<const std::uint8_t> bytes);
    std::uint16_t value() const { return value_; }

  private:
    std::uint16_t value_ = 0xFFFF;
};

std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// The checksum as the device keeps it: lowercase hexadecimal without leading
// zeros ("29b1", "0").
std::string checksumText(std::uint16_t checksum);

}  // namespace kltcp
