// The byte layouts of the discovery datagrams as a device writes them. All
// fields little-endian, IP addresses in network order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kvt::devsim::discovery {

inline constexpr uint16_t kSearchConfirmedToDevice = 1;
inline constexpr uint16_t kSearchAnswer = 2;
inline constexpr uint16_t kSearchConfirmation = 3;
inline constexpr uint16_t kStatusRequest = 4;
inline constexpr uint16_t kStatusAnswer = 5;
inline constexpr uint16_t kSearchConfirmedByBroadcast = 11;
inline constexpr uint16_t kAdminStatusRequest = 20;
inline constexpr uint16_t kAdminStatusAnswer = 21;

inline constexpr size_t kSearchRequestSize = 6;
inline constexpr size_t kSearchAnswerSize = 60;
inline constexpr size_t kSearchConfirmationSize = 23;
inline constexpr size_t kStatusAnswerSize = 204;
inline constexpr size_t kStatusRecordSize = 200;
inline constexpr size_t kAdminStatusRequestSize = 21;
inline constexpr size_t kAdminStatusAnswerSize = 181;
inline constexpr size_t kAdminRecordSize = 171;
inline constexpr size_t kNameFieldSize = 17;  // 16 characters and a terminator

void put_u16(std::span<uint8_t> bytes, size_t at, uint16_t value);
void put_u32(std::span<uint8_t> bytes, size_t at, uint32_t value);
// At most field - 1 characters, so the field always ends with a zero byte.
void put_text(std::span<uint8_t> bytes, size_t at, size_t field, std::string_view text);
uint16_t get_u16(std::span<const uint8_t> bytes, size_t at);
// The text of a field: up to its first zero byte, at most `max_length` characters.
std::string_view get_text(std::span<const uint8_t> bytes, size_t at, size_t max_length);

// An answer of `Size` bytes with the administrative header and `type`.
template <size_t Size>
std::array<uint8_t, Size> answer_of(uint16_t type) {
    std::array<uint8_t, Size> answer{};
    answer[0] = 0x23;
    answer[1] = 0x14;
    put_u16(answer, 2, type);
    return answer;
}

}  // namespace kvt::devsim::discovery
