/*
 * Builds and sends three named requests: soft boot, set long name and read long name. Each request
 * holds the 4-byte header and the device name at offset 4. One exchange with short attempts
 * returns either the exchange's failure or the device's signed result. The answer layouts have no
 * sequence offset, so these answers are matched by type, size and PC address alone. Read long name
 * takes the name from the answer body only when the call succeeded.
 */
#include "admin/device_control.h"

#include <kltcp20_status.h>

#include <algorithm>

namespace kltcp::admin {
namespace {

// Header of 4 bytes plus the 17-byte name field: 4 + 17 = 21.
constexpr std::size_t NamedRequestSize = 21;  // header and device name
// 21 bytes up to the long name, 32 bytes of name, and one zero byte: 21 + 32 + 1 = 54.
constexpr std::size_t SetLongNameSize = 54;
constexpr std::size_t LongNameAt = 21;

// Fields in order: type, exact size, no read limit, no sequence, PC address at 4, result at 8,
// body at 10. The 10-byte answers therefore have an empty body.
const AnswerLayout SoftBootAnswer{AdminType::SoftBootAnswer, 10, 0, std::nullopt, 4, 8, 10};
const AnswerLayout SetLongNameAnswer{AdminType::SetLongNameAnswer, 10, 0, std::nullopt, 4, 8, 10};
// 43 = 10 + 32 + 1, so the body from offset 10 is 33 bytes: the 32-byte name and one more byte.
const AnswerLayout GetLongNameAnswer{AdminType::GetLongNameAnswer, 43, 0, std::nullopt, 4, 8, 10};

Bytes namedRequest(AdminType type, std::string_view device) {
    Bytes request = adminRequest(type, NamedRequestSize);
    putDeviceName(request, 4, device);
    return request;
}

std::int32_t resultOf(const AdminLink& link, const Bytes& request, const AnswerLayout& layout,
                      ReceivedAnswer& answer) {
    // These layouts carry no sequence offset, so 0 is passed as the sequence number.
    const std::int32_t code = requestAnswer(link, request, layout, 0, ShortAdminAttempts, answer);
    return code != KLTCP_OK ? code : answer.result;
}

}  // namespace

Bytes setLongNameRequest(std::string_view device, std::string_view longName) {
    Bytes request = adminRequest(AdminType::SetLongName, SetLongNameSize);
    putDeviceName(request, 4, device);
    // Blanks go into bytes 21 through 52 first, so a short name is padded. For example, "Lab"
    // leaves bytes 24 through 52 blank. Byte 53 keeps the zero from adminRequest.
    std::fill_n(request.begin() + LongNameAt, LongNameField, static_cast<std::uint8_t>(' '));
    // Truncates to 32 characters by itself. setLongName rejects longer names before getting here.
    putBytes(request, LongNameAt, longName.substr(0, LongNameField));
    return request;
}

std::int32_t softBoot(const AdminLink& link) {
    ReceivedAnswer answer;
    return resultOf(link, namedRequest(AdminType::SoftBoot, link.device), SoftBootAnswer, answer);
}

std::int32_t setLongName(const AdminLink& link, std::string_view longName) {
    if (longName.size() > LongNameField) return KLTCP_ERR_ARG;
    ReceivedAnswer answer;
    return resultOf(link, setLongNameRequest(link.device, longName), SetLongNameAnswer, answer);
}

std::int32_t getLongName(const AdminLink& link, std::string& longName) {
    ReceivedAnswer answer;
    const std::int32_t code =
        resultOf(link, namedRequest(AdminType::GetLongName, link.device), GetLongNameAnswer, answer);
    if (code == KLTCP_OK) {
        // Only the first 32 body bytes are used. textIn stops at the first zero byte, so trailing
        // blanks the device sent stay in the name.
        longName = std::string(textIn(std::span<const std::uint8_t>(answer.body).first(LongNameField)));
    }
    return code;
}

}  // namespace kltcp::admin
