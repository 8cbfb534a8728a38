// The device administration datagrams: the request types of the PC, their
// answers, and the pieces every one of them shares (the administrative header
// 0x23 0x14 with the 16-bit type, the 17-byte device name field, the PC
// address and result of the answers). Fields are little-endian, IP addresses
// in network order.
//
// The parsers are pure functions over received bytes: they check type,
// length, sequence number and PC address and never read beyond the datagram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kltcp::admin {

using Bytes = std::vector<std::uint8_t>;

enum class AdminType : std::uint16_t {
    WriteEntry = 7,
    WriteEntryAnswer = 8,
    ReadEntry = 9,
    ReadEntryAnswer = 10,
    SmallFile = 12,
    SmallFileAnswer = 13,
    SoftBoot = 14,
    SoftBootAnswer = 15,
    SetLongName = 16,
    SetLongNameAnswer = 17,
    GetLongName = 18,
    GetLongNameAnswer = 19,
    Parameters = 22,
    ParametersAnswer = 23,
};

inline constexpr std::size_t DeviceNameField = 17;  // 16 characters and a zero byte
inline constexpr std::size_t MaxDeviceName = 16;

// True when the PC address an answer names is one of the PC's own.
using PcAddressTest = std::function<bool(std::uint32_t addressNet)>;

// A request of `size` zero bytes behind the header with `type`.
Bytes adminRequest(AdminType type, std::size_t size);
// At most the first 16 characters of `name` at `at`; the field's other bytes stay 0.
void putDeviceName(std::span<std::uint8_t> datagram, std::size_t at, std::string_view name);
// `text` at `at`; the caller has made sure that it fits.
void putBytes(std::span<std::uint8_t> datagram, std::size_t at, std::string_view text);
void putU16(std::span<std::uint8_t> datagram, std::size_t at, std::uint16_t value);
void putU32(std::span<std::uint8_t> datagram, std::size_t at, std::uint32_t value);
// The text of a field: up to its first zero byte or the end of the field.
std::string_view textIn(std::span<const std::uint8_t> field);

// Where an answer type keeps its fields.
struct AnswerLayout {
    AdminType type;
    std::size_t size;       // exact size, or the least size when `readLimit` is set
    std::size_t readLimit;  // 0: exactly `size` bytes; else longer answers are read up to this many
    std::optional<std::size_t> sequenceAt;
    std::size_t pcAddressAt;
    std::size_t resultAt;  // signed 16-bit
    std::size_t bodyAt;
};

struct AdminAnswer {
    std::int32_t result = 0;             // the device's result, sign-extended
    std::span<const std::uint8_t> body;  // from the layout's body offset to the end of what was read
};

// The answer in `datagram` when type, length, sequence number (where the
// layout has one) and PC address are right; nothing otherwise.
std::optional<AdminAnswer> parseAdminAnswer(std::span<const std::uint8_t> datagram,
                                            const AnswerLayout& layout, std::uint16_t sequence,
                                            const PcAddressTest& isPcAddress);

}  // namespace kltcp::admin
