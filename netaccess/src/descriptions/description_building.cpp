/*
 * Builds the two status forms of a device. convertStatusRecord reads fixed little-endian offsets
 * of the link's 200-byte record into the packed status record. completeDescription copies a given
 * status, or an all-zero one, into the description, then fills a zero type, year or serial from
 * fixed positions of the device name, and an empty family text from the type. Names and texts are
 * bounded to their fields and NUL-terminated.
 */
#include "descriptions/description_building.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace netvan {
namespace {

// These sizes pin the packed layouts that callers receive; any field change that alters them stops
// the build.
static_assert(sizeof(ETHER_STATUS_RECORD) == 75);
static_assert(sizeof(DEVICE_DESCRIPTION) == 104);

// Offsets in the device link's status record.
constexpr std::size_t kConnectedPcAt = 17;
constexpr std::size_t kConnectedFlagAt = 34;
constexpr std::size_t kSoftwareVersionAt = 38;
constexpr std::size_t kDeviceWord32At = 44;
constexpr std::size_t kDeviceTypeAt = 48;
constexpr std::size_t kDeviceWord16At = 50;
constexpr std::size_t kYearAt = 52;
constexpr std::size_t kSerialAt = 54;
constexpr std::size_t kFamilyAt = 58;
constexpr std::size_t kRunStateAt = 96;
constexpr std::size_t kPortAt = 98;

constexpr std::size_t kPrefixLength = 8;
constexpr std::size_t kYearDigitsAt = 8;
constexpr std::size_t kSerialDigitsAt = 10;
constexpr std::size_t kSerialDigitsEnd = 16;

std::uint16_t u16At(std::span<const std::uint8_t, 200> record, std::size_t at) {
    // The byte at `at` is the low byte, so 0x34 followed by 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(record[at] | record[at + 1] << 8);
}

std::uint32_t u32At(std::span<const std::uint8_t, 200> record, std::size_t at) {
    // The value is two 16-bit halves, lower half first.
    return static_cast<std::uint32_t>(u16At(record, at)) | static_cast<std::uint32_t>(u16At(record, at + 2)) << 16;
}

// Copies at most size - 1 characters of text and a NUL.
template <std::size_t N>
void copyText(char (&field)[N], std::string_view text) {
    // N - 1 leaves room for the NUL, so 40 characters copied into char[32] keep 31.
    const std::size_t length = std::min(text.size(), N - 1);
    if (length > 0) std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

std::string_view boundedText(const char* text, std::size_t limit) {
    if (text == nullptr) return {};
    // strnlen stops at limit, so text with no NUL within limit is not read past it.
    return {text, strnlen(text, limit)};
}

std::uint16_t typeFromPrefix(std::string_view name) {
    // Only the first eight characters are compared, and a shorter name never matches.
    if (name.substr(0, kPrefixLength) == "u-Nodyra") return 1;
    if (name.substr(0, kPrefixLength) == "VELDRAN_") return 16;
    return 0;
}

// Decimal digits of name[from, to), leading digits only.
std::uint32_t leadingNumber(std::string_view name, std::size_t from, std::size_t to) {
    std::uint32_t value = 0;
    // Reading stops at the first non-digit, at `to`, or at the name's end. With digits "0042Z"
    // from position 10, the result is 42. Six digits at most cannot overflow.
    for (std::size_t i = from; i < std::min(to, name.size()) && name[i] >= '0' && name[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint32_t>(name[i] - '0');
    return value;
}

std::uint16_t yearFromName(std::string_view name) {
    // Both characters at 8 and 9 must be digits; a shorter name or a non-digit gives 0.
    if (name.size() < kYearDigitsAt + 2) return 0;
    const char tens = name[kYearDigitsAt];
    const char ones = name[kYearDigitsAt + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 0;
    return static_cast<std::uint16_t>((tens - '0') * 10 + (ones - '0'));
}

std::uint16_t fourDigitYear(std::uint16_t year) {
    // Values below 90 map to 2000 plus the value and other values below 1990 to 1900 plus the
    // value: 7 gives 2007, 95 gives 1995, and 0 gives 2000.
    if (year < 90) return static_cast<std::uint16_t>(year + 2000);
    if (year < 1990) return static_cast<std::uint16_t>(year + 1900);
    return year;
}

const char* familyOfType(std::uint16_t type) {
    switch (type) {
        case 1:
        case 2:
            return "u-Nodyra";
        case 16:
            return "VELDRAN/ferrox";
        case 24:
        case 25:
            return "Unknown";
        default:
            return "";
    }
}

}  // namespace

ETHER_STATUS_RECORD convertStatusRecord(std::span<const std::uint8_t, 200> linkRecord) {
    ETHER_STATUS_RECORD status{};
    status.softwareVersion = u16At(linkRecord, kSoftwareVersionAt);
    status.connected = u16At(linkRecord, kConnectedFlagAt);
    // The PC name is copied only when connected, with its last byte forced to NUL; otherwise it
    // stays zeroed.
    if (status.connected != 0) {
        std::memcpy(status.connectedPc, linkRecord.data() + kConnectedPcAt, sizeof status.connectedPc);
        status.connectedPc[sizeof status.connectedPc - 1] = '\0';
    }
    status.deviceWord32 = u32At(linkRecord, kDeviceWord32At);
    status.deviceType = u16At(linkRecord, kDeviceTypeAt);
    status.deviceWord16 = u16At(linkRecord, kDeviceWord16At);
    status.year = u16At(linkRecord, kYearAt);
    status.serialNumber = u32At(linkRecord, kSerialAt);
    // The family text is copied raw and possibly unterminated; completeDescription terminates it.
    std::memcpy(status.familyText, linkRecord.data() + kFamilyAt, sizeof status.familyText);
    status.runState = u16At(linkRecord, kRunStateAt);
    status.port = u16At(linkRecord, kPortAt);
    return status;
}

std::int32_t completeDescription(const char* deviceName, const char* longName, const ETHER_STATUS_RECORD* status,
                                 DEVICE_DESCRIPTION& description) {
    // The name is read to one short of the field, so copyText keeps all of it.
    const std::string_view name = boundedText(deviceName, sizeof description.deviceName - 1);
    copyText(description.deviceName, name);
    copyText(description.longName, boundedText(longName, sizeof description.longName - 1));
    // Without a status everything comes from the name (never from what the
    // caller's buffer held before).
    const ETHER_STATUS_RECORD none{};
    const ETHER_STATUS_RECORD& given = status != nullptr ? *status : none;
    description.softwareVersion = given.softwareVersion;
    description.deviceWord32 = given.deviceWord32;
    description.deviceWord16 = given.deviceWord16;
    description.deviceType = given.deviceType;
    description.year = given.year;
    description.serialNumber = given.serialNumber;
    std::memcpy(description.familyText, given.familyText, sizeof description.familyText);
    description.familyText[sizeof description.familyText - 1] = '\0';
    if (description.deviceType == 0) {
        description.deviceType = typeFromPrefix(name);
        // Returns with the names and status fields already written, but the year, serial and
        // family not completed.
        if (description.deviceType == 0) return kTypeUnknown;
    }
    if (description.year == 0) description.year = yearFromName(name);
    description.year = fourDigitYear(description.year);
    // The serial comes from leading digits at positions 10 to 15 of the name only when the status
    // gave 0.
    if (description.serialNumber == 0)
        description.serialNumber = leadingNumber(name, kSerialDigitsAt, kSerialDigitsEnd);
    // A first byte of 0xFF counts as no family text, so the step below replaces it.
    if (static_cast<unsigned char>(description.familyText[0]) == 0xFF) description.familyText[0] = '\0';
    // Types 1 to 25 without text get their family name; a type with no case in familyOfType gets
    // an empty text.
    if (description.familyText[0] == '\0' && description.deviceType >= 1 && description.deviceType <= 25)
        copyText(description.familyText, familyOfType(description.deviceType));
    return 0;
}

}  // namespace netvan
