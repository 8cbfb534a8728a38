// The administrative datagrams of discovery: search, search answer and
// confirmation, status request and answer, administrative status by name.
// Every datagram starts with 0x23 0x14 and a 16-bit message type; fields are
// little-endian, IP addresses in network order.
//
// The parsers are pure functions over received bytes: they check length,
// header and type and hand out views of the fixed fields, never reading
// beyond the datagram.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kltcp {

enum class AdminMessage : std::uint16_t {
    SearchConfirmedToDevice = 1,  // search whose answers are confirmed to each device
    SearchAnswer = 2,
    SearchConfirmation = 3,
    StatusRequest = 4,
    StatusAnswer = 5,
    SearchConfirmedByBroadcast = 11,  // search whose answers are confirmed by broadcast
    AdminStatusRequest = 20,
    AdminStatusAnswer = 21,
};

inline constexpr std::size_t AdminHeaderSize = 4;
inline constexpr std::size_t DeviceNameFieldSize = 17;  // 16 characters and a terminator
inline constexpr std::size_t LongNameFieldSize = 33;    // 32 characters and a terminator
inline constexpr std::size_t MaxDeviceNameLength = 16;

inline constexpr std::size_t SearchRequestSize = 6;
inline constexpr std::size_t SearchAnswerSize = 60;
inline constexpr std::size_t SearchConfirmationSize = 23;
inline constexpr std::size_t StatusRequestSize = 4;
inline constexpr std::size_t StatusAnswerSize = 204;
inline constexpr std::size_t StatusRecordSize = 200;
inline constexpr std::size_t AdminStatusRequestSize = 21;
inline constexpr std::size_t AdminStatusAnswerSize = 181;
inline constexpr std::size_t AdminRecordSize = 171;

// Search answer fields.
inline constexpr std::size_t SearchAnswerSequenceAt = 4;
inline constexpr std::size_t SearchAnswerPcAddressAt = 6;
inline constexpr std::size_t SearchAnswerNameAt = 10;
inline constexpr std::size_t SearchAnswerLongNameAt = 27;

// Status record fields (offsets within the 200-byte record).
inline constexpr std::size_t StatusNameAt = 0;
inline constexpr std::size_t StatusConnectedPcAt = 17;
inline constexpr std::size_t StatusConnectedFlagAt = 34;
inline constexpr std::size_t StatusSoftwareVersionAt = 38;
inline constexpr std::size_t StatusDeviceTypeAt = 48;
inline constexpr std::size_t StatusAttachFlagAt = 102;
inline constexpr std::size_t StatusRecordAt = 4;  // within the status answer

// Administrative record fields (offsets within the 171-byte record).
inline constexpr std::size_t AdminRecordAt = 10;  // within the administrative answer
inline constexpr std::size_t AdminNameAt = 0;
inline constexpr std::size_t AdminAddressAt = 17;

using StatusRecordView = std::span<const std::uint8_t, StatusRecordSize>;
using AdminRecordView = std::span<const std::uint8_t, AdminRecordSize>;
using NameFieldView = std::span<const std::uint8_t, DeviceNameFieldSize>;

std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at);
void writeU16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value);

// The message type of a datagram with the administrative header, else nothing.
std::optional<std::uint16_t> adminMessageType(std::span<const std::uint8_t> datagram);

std::array<std::uint8_t, SearchRequestSize> searchRequest(AdminMessage type, std::uint16_t sequence);
// The name is copied up to and including its terminator; the bytes behind it are 0.
std::array<std::uint8_t, SearchConfirmationSize> searchConfirmation(std::uint16_t sequence,
                                                                    NameFieldView name);
std::array<std::uint8_t, StatusRequestSize> statusRequest();
// At most 16 characters of the name; the last byte is always 0.
std::array<std::uint8_t, AdminStatusRequestSize> adminStatusRequest(std::string_view name);

struct SearchAnswer {
    std::uint32_t pcAddressNet;  // the PC the device says it answers
    NameFieldView name;
    std::span<const std::uint8_t, LongNameFieldSize> longName;
};

// A search answer to the search with `sequence`: 60 bytes, type 2, that
// sequence number. Whether the PC address is one of ours is the caller's test.
std::optional<SearchAnswer> parseSearchAnswer(std::span<const std::uint8_t> datagram, std::uint16_t sequence);
// The status record of a status answer (204 bytes, type 5).
std::optional<StatusRecordView> statusRecordOf(std::span<const std::uint8_t> datagram);
// The administrative record of an administrative status answer (181 bytes, type 21).
std::optional<AdminRecordView> adminRecordOf(std::span<const std::uint8_t> datagram);

}  // namespace kltcp
