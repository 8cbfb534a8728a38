/*
 * Encodes parameter request payloads and datagrams and decodes answers, all in little-endian
 * order. ParamPayload writes the operation code first, then the operation's arguments, then items
 * appended by text or number. paramRequest wraps such a payload in a request datagram.
 * parseParamAnswer validates an incoming datagram, and parseParamItems then splits its payload
 * into items whose values are spans pointing into that datagram.
 */
#include "admin/param_wire.h"

#include <algorithm>
#include <cstring>

#include "base/admin_datagram.h"
#include "base/device_name.h"

namespace kltcp::admin {
namespace {

// The request's payload starts at 25 and the answer's at 33. Each item has a 6-byte head made of a
// u32 id and a u16 length.
constexpr std::size_t RequestHead = 25;
constexpr std::size_t AnswerHead = 33;
constexpr std::size_t ItemHead = 6;

}  // namespace

ParamPayload::ParamPayload(ParamOperation operation) {
    u16(static_cast<std::uint16_t>(operation));
}

ParamPayload ParamPayload::readGlobal() {
    return ParamPayload(ParamOperation::ReadGlobal);
}

ParamPayload ParamPayload::writeGlobal() {
    return ParamPayload(ParamOperation::WriteGlobal);
}

ParamPayload ParamPayload::readInterface(std::uint16_t index, std::uint32_t marker) {
    ParamPayload payload(ParamOperation::ReadInterface);
    payload.u16(index);
    payload.u32(marker);
    return payload;
}

ParamPayload ParamPayload::writeInterface(std::uint16_t index) {
    ParamPayload payload(ParamOperation::WriteInterface);
    payload.u16(index);
    return payload;
}

ParamPayload& ParamPayload::text(std::uint32_t id, std::string_view value) {
    u32(id);
    // The length counts the zero byte: "eth0" gives 5, so the item takes 6 + 5 = 11 bytes.
    u16(static_cast<std::uint16_t>(value.size() + 1));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    bytes_.push_back(0);
    return *this;
}

ParamPayload& ParamPayload::number(std::uint32_t id, std::uint32_t value) {
    u32(id);
    u16(4);
    u32(value);
    return *this;
}

// The low byte goes first. u32 writes its low half and then its high half, so 0x01020304 becomes
// 04 03 02 01.
void ParamPayload::u16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ParamPayload::u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value));
    u16(static_cast<std::uint16_t>(value >> 16));
}

std::optional<std::vector<ParamItem>> parseParamItems(std::span<const std::uint8_t> payload) {
    std::vector<ParamItem> items;
    while (!payload.empty()) {
        // A truncated head or value fails the whole payload instead of giving a partial list. An
        // empty payload gives an empty list.
        if (payload.size() < ItemHead) return std::nullopt;
        const std::uint16_t length = readU16(payload, 4);
        if (payload.size() - ItemHead < length) return std::nullopt;
        items.push_back({readU32(payload, 0), payload.subspan(ItemHead, length)});
        payload = payload.subspan(ItemHead + length);
    }
    return items;
}

std::uint32_t littleEndianValue(std::span<const std::uint8_t> value) {
    std::uint32_t number = 0;
    // Bytes beyond the fourth are ignored, and a shorter value gives a smaller number: {0x10,
    // 0x01} is 0x0110.
    for (std::size_t i = 0; i < std::min<std::size_t>(value.size(), 4); ++i) {
        number |= std::uint32_t{value[i]} << (8 * i);
    }
    return number;
}

Bytes paramRequest(std::uint16_t sequence, std::string_view device, std::span<const std::uint8_t> payload) {
    // The payload length is not checked here. DatagramParamTransport::transact refuses payloads
    // above MaxParamPayload before calling this.
    Bytes request = adminRequest(AdminType::Parameters, RequestHead + payload.size());
    putU16(request, 4, sequence);
    putDeviceName(request, 6, device);
    putU16(request, 23, static_cast<std::uint16_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), request.begin() + RequestHead);
    return request;
}

std::optional<ParamAnswer> parseParamAnswer(std::span<const std::uint8_t> datagram, std::uint16_t sequence,
                                            std::string_view device, const PcAddressTest& isPcAddress) {
    if (datagram.size() < AnswerHead) return std::nullopt;
    // Bytes past 512 are dropped before any other check, so the payload length read at 31 is
    // measured against what was kept.
    datagram = datagram.first(std::min(datagram.size(), ParamAnswerReadLimit));
    if (adminMessageType(datagram) != static_cast<std::uint16_t>(AdminType::ParametersAnswer))
        return std::nullopt;
    if (readU16(datagram, 4) != sequence) return std::nullopt;
    std::uint32_t pcAddressNet = 0;
    // The address is copied without byte reordering, unlike the little-endian fields around it.
    std::memcpy(&pcAddressNet, datagram.data() + 6, sizeof pcAddressNet);
    if (!isPcAddress(pcAddressNet)) return std::nullopt;
    // The name field is cut at MaxDeviceName characters and then at its first blank, before a
    // comparison that ignores case.
    const std::string_view name = cutAtBlank(fieldText(datagram.subspan(10, DeviceNameField), MaxDeviceName));
    if (!equalIgnoringCase(name, device)) return std::nullopt;
    const std::uint16_t length = readU16(datagram, 31);
    // The size is at least 33 here, so the subtraction cannot wrap.
    if (datagram.size() - AnswerHead < length) return std::nullopt;
    // The result is read as unsigned and reinterpreted as signed, so negative result codes keep
    // their value.
    return ParamAnswer{static_cast<std::int32_t>(readU32(datagram, 27)),
                       datagram.subspan(AnswerHead, length)};
}

}  // namespace kltcp::admin
