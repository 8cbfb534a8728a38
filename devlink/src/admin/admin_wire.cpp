/*
 * Builds administration request datagrams and checks received answers against an answer layout.
 * adminRequest starts a zero-filled datagram with the two mark bytes and the type, and the put
 * helpers then fill fields at given offsets. parseAdminAnswer filters by size, type, sequence and
 * PC address before exposing the result and body.
 */
#include "admin/admin_wire.h"

#include <algorithm>
#include <cstring>

#include "base/admin_datagram.h"

namespace kltcp::admin {
namespace {

constexpr std::uint8_t AdminMark0 = 0x23;
constexpr std::uint8_t AdminMark1 = 0x14;

}  // namespace

Bytes adminRequest(AdminType type, std::size_t size) {
    Bytes datagram(size, 0);
    datagram[0] = AdminMark0;
    datagram[1] = AdminMark1;
    putU16(datagram, 2, static_cast<std::uint16_t>(type));
    return datagram;
}

void putDeviceName(std::span<std::uint8_t> datagram, std::size_t at, std::string_view name) {
    // Ends the name at its first zero byte or at MaxDeviceName characters; find gives npos when
    // there is no zero byte, so the limit wins.
    name = name.substr(0, std::min(name.find('\0'), MaxDeviceName));
    putBytes(datagram, at, name);
}

void putBytes(std::span<std::uint8_t> datagram, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), datagram.begin() + static_cast<std::ptrdiff_t>(at));
}

void putU16(std::span<std::uint8_t> datagram, std::size_t at, std::uint16_t value) {
    writeU16(datagram, at, value);
}

void putU32(std::span<std::uint8_t> datagram, std::size_t at, std::uint32_t value) {
    // Least significant byte first: 0x12345678 goes out as 78 56 34 12.
    for (std::size_t i = 0; i < 4; ++i) datagram[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string_view textIn(std::span<const std::uint8_t> field) {
    const auto* begin = reinterpret_cast<const char*>(field.data());
    return {begin, static_cast<std::size_t>(std::find(begin, begin + field.size(), '\0') - begin)};
}

std::optional<AdminAnswer> parseAdminAnswer(std::span<const std::uint8_t> datagram,
                                            const AnswerLayout& layout, std::uint16_t sequence,
                                            const PcAddressTest& isPcAddress) {
    // A layout with readLimit 0 needs the exact size; with a limit, the datagram may be longer and
    // only its first readLimit bytes are read.
    if (layout.readLimit == 0 ? datagram.size() != layout.size : datagram.size() < layout.size) {
        return std::nullopt;
    }
    if (layout.readLimit != 0) datagram = datagram.first(std::min(datagram.size(), layout.readLimit));
    if (adminMessageType(datagram) != static_cast<std::uint16_t>(layout.type)) return std::nullopt;
    if (layout.sequenceAt && readU16(datagram, *layout.sequenceAt) != sequence) return std::nullopt;
    std::uint32_t pcAddressNet = 0;
    // memcpy keeps the address's bytes as they arrive and avoids an unaligned read.
    std::memcpy(&pcAddressNet, datagram.data() + layout.pcAddressAt, sizeof pcAddressNet);
    if (!isPcAddress(pcAddressNet)) return std::nullopt;
    // The 16-bit field is read as signed, so 0xFFF9 gives -7.
    const auto result = static_cast<std::int16_t>(readU16(datagram, layout.resultAt));
    return AdminAnswer{result, datagram.subspan(layout.bodyAt)};
}

}  // namespace kltcp::admin
