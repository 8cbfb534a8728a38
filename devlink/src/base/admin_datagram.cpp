/*
 * Builds and recognises administration datagrams. Each one starts with a two-byte mark and a
 * little-endian u16 type. Builders fill a zeroed fixed-size array with that header and their
 * fields. Parsers accept only a datagram of the exact expected size and type, and return
 * fixed-size views into it rather than copies.
 */
#include "base/admin_datagram.h"

#include <algorithm>
#include <cstring>

namespace kltcp {
namespace {

// A datagram whose first two bytes differ from these is not taken as an administration message.
constexpr std::uint8_t AdminMark0 = 0x23;
constexpr std::uint8_t AdminMark1 = 0x14;

template <std::size_t Size>
std::array<std::uint8_t, Size> withHeader(AdminMessage type) {
    // The array is zero-initialised, so any field a builder does not set goes out as zero bytes.
    std::array<std::uint8_t, Size> datagram{};
    datagram[0] = AdminMark0;
    datagram[1] = AdminMark1;
    writeU16(datagram, 2, static_cast<std::uint16_t>(type));
    return datagram;
}

// The size must match exactly, not as a minimum: a longer or shorter datagram of the right type is
// rejected.
bool isAnswer(std::span<const std::uint8_t> datagram, std::size_t size, AdminMessage type) {
    return datagram.size() == size && adminMessageType(datagram) == static_cast<std::uint16_t>(type);
}

}  // namespace

// Little-endian order, so bytes 34 12 give 0x1234. at + 1 must lie within `bytes`.
std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Each byte is widened to u32 before shifting, so a top byte of 0x80 or more is not shifted
    // into the sign bit of int.
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
           (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

void writeU16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::optional<std::uint16_t> adminMessageType(std::span<const std::uint8_t> datagram) {
    // A datagram too short for the header, or with a wrong mark, gives no type.
    if (datagram.size() < AdminHeaderSize || datagram[0] != AdminMark0 || datagram[1] != AdminMark1) {
        return std::nullopt;
    }
    return readU16(datagram, 2);
}

std::array<std::uint8_t, SearchRequestSize> searchRequest(AdminMessage type, std::uint16_t sequence) {
    auto datagram = withHeader<SearchRequestSize>(type);
    writeU16(datagram, 4, sequence);
    return datagram;
}

std::array<std::uint8_t, SearchConfirmationSize> searchConfirmation(std::uint16_t sequence,
                                                                    NameFieldView name) {
    auto datagram = withHeader<SearchConfirmationSize>(AdminMessage::SearchConfirmation);
    writeU16(datagram, 4, sequence);
    // Copies the name up to and including its zero byte: "ab" followed by zero copies 3 bytes. A
    // field with no zero byte is copied whole, since the +1 is capped at the field size.
    const auto terminator = std::find(name.begin(), name.end(), std::uint8_t{0});
    const auto copied =
        std::min<std::size_t>(static_cast<std::size_t>(terminator - name.begin()) + 1, name.size());
    std::memcpy(datagram.data() + 6, name.data(), copied);
    return datagram;
}

std::array<std::uint8_t, StatusRequestSize> statusRequest() {
    return withHeader<StatusRequestSize>(AdminMessage::StatusRequest);
}

std::array<std::uint8_t, AdminStatusRequestSize> adminStatusRequest(std::string_view name) {
    auto datagram = withHeader<AdminStatusRequestSize>(AdminMessage::AdminStatusRequest);
    // Stops at an embedded zero byte and at MaxDeviceNameLength characters. The rest of the
    // datagram stays zero.
    name = name.substr(0, std::min(name.find('\0'), MaxDeviceNameLength));
    std::copy_n(name.begin(), name.size(), datagram.begin() + AdminHeaderSize);
    return datagram;
}

std::optional<SearchAnswer> parseSearchAnswer(std::span<const std::uint8_t> datagram,
                                              std::uint16_t sequence) {
    if (!isAnswer(datagram, SearchAnswerSize, AdminMessage::SearchAnswer)) return std::nullopt;
    if (readU16(datagram, SearchAnswerSequenceAt) != sequence) return std::nullopt;
    std::uint32_t pcAddressNet = 0;
    // The PC address is copied without byte reordering, unlike the sequence read before it.
    std::memcpy(&pcAddressNet, datagram.data() + SearchAnswerPcAddressAt, sizeof pcAddressNet);
    // The views point into `datagram`, which must outlive them.
    return SearchAnswer{pcAddressNet, datagram.subspan<SearchAnswerNameAt, DeviceNameFieldSize>(),
                        datagram.subspan<SearchAnswerLongNameAt, LongNameFieldSize>()};
}

std::optional<StatusRecordView> statusRecordOf(std::span<const std::uint8_t> datagram) {
    if (!isAnswer(datagram, StatusAnswerSize, AdminMessage::StatusAnswer)) return std::nullopt;
    return datagram.subspan<StatusRecordAt, StatusRecordSize>();
}

std::optional<AdminRecordView> adminRecordOf(std::span<const std::uint8_t> datagram) {
    if (!isAnswer(datagram, AdminStatusAnswerSize, AdminMessage::AdminStatusAnswer)) return std::nullopt;
    return datagram.subspan<AdminRecordAt, AdminRecordSize>();
}

}  // namespace kltcp
