// The header that starts every request on a device connection: command code,
// header length (the whole request header including these 8 bytes and any
// inline text or data), and a data length whose unit depends on the command.
// Little-endian on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kltcp {

inline constexpr std::size_t FrameHeaderSize = 8;

// Appends little-endian values to a request being built.
class RequestBuilder {
public:
    RequestBuilder(std::uint16_t command, std::uint16_t headerLength, std::uint32_t dataLength) {
        u16(command).u16(headerLength).u32(dataLength);
    }
    RequestBuilder& u16(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
        return *this;
    }
    RequestBuilder& u32(std::uint32_t value) { return u16(static_cast<std::uint16_t>(value)).u16(value >> 16); }
    RequestBuilder& raw(const void* data, std::size_t length) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + length);
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};

inline std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::int16_t readI16(const std::uint8_t* p) { return static_cast<std::int16_t>(readU16(p)); }
inline std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(readU16(p)) | static_cast<std::uint32_t>(readU16(p + 2)) << 16;
}

}  // namespace kltcp
