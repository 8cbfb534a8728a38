// The building blocks of the password digest: the CRC register of a byte
// string, the expansion of a 32-bit value into 32 bytes, and MD5 as lowercase
// hexadecimal text. Public so that the device side (the simulator) and the
// tests compute exactly what the digest object computes.
#ifndef KVT_COMMON_DIGEST_BUILDING_BLOCKS_H
#define KVT_COMMON_DIGEST_BUILDING_BLOCKS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvt {

// The standard CRC-32 polynomial; the table uses its reflected form.
inline constexpr std::uint32_t kCrc32Polynomial = 0x04C11DB7u;

// Feedback mask of the expansion. The PC libraries and the devices must use
// the same value; it is ours and appears nowhere else.
inline constexpr std::uint32_t kExpansionFeedbackMask = 0xD5A61F35u;

inline constexpr std::size_t kExpansionSize = 32;
// 32 hexadecimal characters and the terminating NUL.
inline constexpr std::size_t kMd5HexSize = 33;

using Expansion = std::array<std::uint8_t, kExpansionSize>;

// Table of 256 entries for the least-significant-bit-first CRC, built from the
// polynomial at construction.
class Crc32Table {
  public:
    explicit Crc32Table(std::uint32_t polynomial = kCrc32Polynomial) noexcept;

    std::uint32_t polynomial() const noexcept { return polynomial_; }

    // The register after feeding the bytes, starting from 0xFFFFFFFF, without
    // the final inversion of the published CRC-32.
    std::uint32_t crcRegister(const void* data, std::size_t length) const noexcept;

  private:
    std::uint32_t polynomial_;
    std::array<std::uint32_t, 256> table_{};
};

// The 32 bytes that a 32-bit value expands to; 0 expands like 1.
Expansion expandValue(std::uint32_t value) noexcept;

// MD5 (RFC 1321) of the bytes as 32 lowercase hexadecimal characters and a
// NUL. False when the digest cannot be computed.
bool md5Hex(const void* data, std::size_t length, char (&out)[kMd5HexSize]) noexcept;

}  // namespace kvt

#endif
