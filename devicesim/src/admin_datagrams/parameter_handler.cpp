// The interface parameter exchange (22, answered by 23) of devices with
// `parameter_exchange`; older devices ignore it.
//
// Request: 4 sequence, 6 device name, 23 payload length, 25 payload: u16
// operation (1 read the global parameters, 2 write them, 3 read those of an
// interface, 4 write them), for 3 and 4 the interface index (u16), for 3 the
// continuation marker (u32), then items (u32 identifier, u16 length, value).
// Answer: 4 sequence, 6 PC address, 10 device name, 27 result (i32), 31
// payload length, 33 payload: the items read (none for writes). An
// interface's parameters go out in pieces when they do not fit one answer:
// every piece but the last ends with item 1 holding the marker (the position
// of the next parameter) with which the PC asks for the rest.
#include <algorithm>
#include <optional>
#include <vector>

#include "../discovery/device_records.h"
#include "../discovery/discovery_wire.h"
#include "admin_answer.h"
#include "admin_handlers.h"
#include "kvt/devsim/device.h"
#include "parameters.h"

namespace kvt::devsim::admin {
namespace {

using discovery::get_u16;
using discovery::put_text;
using discovery::put_u16;
using discovery::put_u32;

constexpr uint16_t kAnswerType = 23;
constexpr size_t kRequestHead = 25;
constexpr size_t kAnswerHead = 33;
constexpr size_t kItemHead = 6;
constexpr size_t kContinuationSize = kItemHead + 4;
constexpr size_t kLeastPiece = 16;

enum Operation : uint16_t { kReadGlobal = 1, kWriteGlobal = 2, kReadInterface = 3, kWriteInterface = 4 };

struct Reply {
    int32_t result = kAdminRefused;
    std::vector<uint8_t> payload;
};

uint32_t get_u32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(get_u16(bytes, at)) | (static_cast<uint32_t>(get_u16(bytes, at + 2)) << 16);
}

void append(std::vector<uint8_t>& payload, const WireItem& item) {
    const size_t at = payload.size();
    payload.resize(at + kItemHead);
    put_u32(payload, at, item.id);
    put_u16(payload, at + 4, static_cast<uint16_t>(item.value.size()));
    payload.insert(payload.end(), item.value.begin(), item.value.end());
}

// The items of a write; nothing when one runs past the payload.
std::optional<std::vector<WireItem>> items_of(std::span<const uint8_t> bytes) {
    std::vector<WireItem> items;
    while (!bytes.empty()) {
        if (bytes.size() < kItemHead) return std::nullopt;
        const uint16_t length = get_u16(bytes, 4);
        if (bytes.size() - kItemHead < length) return std::nullopt;
        items.push_back({get_u32(bytes, 0), {bytes.begin() + kItemHead, bytes.begin() + kItemHead + length}});
        bytes = bytes.subspan(kItemHead + length);
    }
    return items;
}

// The interface's parameters from position `marker` on, as many as fit `limit` bytes.
Reply interface_piece(const Device& device, size_t index, uint32_t marker, size_t limit) {
    const std::vector<WireItem> items = stored_items(device, index);
    if (marker > items.size()) return {};
    Reply reply{kAdminOk, {}};
    size_t next = marker;
    for (; next < items.size(); ++next) {
        const size_t size = kItemHead + items[next].value.size();
        const bool more = next + 1 < items.size();
        const bool first = next == marker;  // every piece carries at least one item
        if (!first && reply.payload.size() + size + (more ? kContinuationSize : 0) > limit) break;
        append(reply.payload, items[next]);
    }
    if (next < items.size()) {
        append(reply.payload,
               {kContinuationItem, {static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8), 0, 0}});
    }
    return reply;
}

Reply carry_out(Device& device, std::span<const uint8_t> payload, size_t limit) {
    if (payload.size() < 2) return {};
    const uint16_t operation = get_u16(payload, 0);
    const size_t head = operation == kReadInterface ? 8 : operation == kWriteInterface ? 4 : 2;
    if (payload.size() < head) return {};
    const size_t index = head > 2 ? get_u16(payload, 2) : 0;
    switch (operation) {
        case kReadGlobal: {
            Reply reply{kAdminOk, {}};
            for (const WireItem& item : stored_items(device, std::nullopt)) append(reply.payload, item);
            return reply;
        }
        case kReadInterface:
            if (index >= interface_count(device)) return {};
            return interface_piece(device, index, get_u32(payload, 4), limit);
        case kWriteGlobal:
        case kWriteInterface: {
            const auto items = items_of(payload.subspan(head));
            if (!items || index >= kMaxInterfaces) return {};
            const auto scope = operation == kWriteGlobal ? std::nullopt : std::optional<size_t>(index);
            return {store_items(device, scope, *items) ? kAdminOk : kAdminRefused, {}};
        }
        default:
            return {};
    }
}

}  // namespace

void answer_parameters(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out) {
    if (!device.config().parameter_exchange) return;
    if (request.bytes.size() < kRequestHead || !addressed_to(device, request.bytes, 6)) return;
    control.take(device, request);
    const uint16_t length = get_u16(request.bytes, 23);
    const size_t limit =
        std::clamp(control.faults(device).parameter_payload, kLeastPiece, kMaxParameterAnswerPayload);
    const Reply reply = request.bytes.size() - kRequestHead < length
                            ? Reply{}
                            : carry_out(device, request.bytes.subspan(kRequestHead, length), limit);

    const AnswerTo to = answer_to(control, device, request, get_u16(request.bytes, 4));
    auto answer = admin_answer(kAnswerType, kAnswerHead + reply.payload.size());
    put_u16(answer, 4, to.sequence);
    put_address(answer, 6, to.pc_net);
    put_text(answer, 10, kNameField, discovery::announced_name(device));
    put_u32(answer, 27, static_cast<uint32_t>(reply.result));
    put_u16(answer, 31, static_cast<uint16_t>(reply.payload.size()));
    std::copy(reply.payload.begin(), reply.payload.end(), answer.begin() + kAnswerHead);
    out.reply(answer);
}

}  // namespace kvt::devsim::admin
