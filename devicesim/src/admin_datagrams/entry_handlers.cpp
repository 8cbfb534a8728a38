// Network file entries: write (7, answered by 8) and read (9, answered by 10).
//
// Write, 329 bytes: 4 sequence, 6 device name, 23 operation (1 first, 2
// further, 3 last write, 4 cancel), 25/27/29/31 lengths of section,
// subsection, key and value (0xFFFF: absent), 33 option, 35 text area (256
// bytes, each present text followed by a zero byte), 297 file name (32).
// A first write begins a change of the file, further writes add to it, the
// last write stores it and a cancel drops it; a last write without a change
// begun stores that one entry. Without a key the section is removed, without
// a value the key. Answer: 4 sequence, 6 PC address, 10 result (12 bytes).
//
// Read, 323 bytes: 4 sequence, 6 device name, 23/25/27 lengths of section,
// subsection and key, 29 text area, 291 file name. The stored file is read
// (a change not yet ended does not count). Answer: 4 sequence, 6 PC address,
// 10 result, 12 value (64 bytes, at most 63 characters), 76 bytes.
#include <array>
#include <optional>
#include <string>

#include "../discovery/discovery_wire.h"
#include "admin_answer.h"
#include "admin_handlers.h"
#include "device_files.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim::admin {
namespace {

using discovery::get_text;
using discovery::get_u16;
using discovery::put_text;
using discovery::put_u16;

constexpr uint16_t kWriteAnswer = 8;
constexpr uint16_t kReadAnswer = 10;
constexpr size_t kWriteSize = 329;
constexpr size_t kReadSize = 323;
constexpr size_t kTextArea = 256;
constexpr size_t kFileField = 32;
constexpr size_t kValueField = 64;
constexpr uint16_t kAbsent = 0xFFFF;

enum Operation : uint16_t { kFirstWrite = 1, kFurtherWrite = 2, kLastWrite = 3, kCancel = 4 };

struct EntryRequest {
    uint16_t sequence = 0;
    EntryPath path;
    std::optional<std::string> value;
    std::string file;
};

// The texts of the text area: each present one of its length and followed
// by a zero byte, all within the area; nothing when they are not.
std::optional<std::array<std::optional<std::string>, 4>> text_area(std::span<const uint8_t> request,
                                                                   size_t lengths_at, size_t area_at,
                                                                   size_t count) {
    std::array<std::optional<std::string>, 4> texts;
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t length = get_u16(request, lengths_at + 2 * i);
        if (length == kAbsent) continue;
        if (used + length + 1 > kTextArea || request[area_at + used + length] != 0) return std::nullopt;
        const std::string_view text = get_text(request, area_at + used, length);
        if (text.size() != length) return std::nullopt;
        texts[i] = std::string(text);
        used += length + 1;
    }
    return texts;
}

// The entry of a request; nothing when its texts cannot name one.
std::optional<EntryRequest> entry_of(std::span<const uint8_t> request, size_t lengths_at, size_t area_at,
                                     size_t count, size_t file_at) {
    const auto texts = text_area(request, lengths_at, area_at, count);
    if (!texts || !(*texts)[0]) return std::nullopt;
    EntryRequest entry;
    entry.sequence = get_u16(request, 4);
    entry.path = {*(*texts)[0], (*texts)[1], (*texts)[2]};
    entry.value = (*texts)[3];
    entry.file = std::string(get_text(request, file_at, kFileField - 1));
    if (entry.file.empty()) return std::nullopt;
    return entry;
}

void send_write_answer(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out,
                       uint16_t sequence, int16_t result) {
    const AnswerTo to = answer_to(control, device, request, sequence);
    auto answer = admin_answer(kWriteAnswer, 12);
    put_u16(answer, 4, to.sequence);
    put_address(answer, 6, to.pc_net);
    put_u16(answer, 10, static_cast<uint16_t>(result));
    out.reply(answer);
}

int16_t carry_out_write(AdminDatagrams& control, const Device& device, uint16_t operation,
                        const EntryRequest& entry) {
    if (operation == kCancel) {
        control.drop_pending(device, entry.file);
        return kAdminOk;
    }
    if (operation < kFirstWrite || operation > kLastWrite) return kAdminRefused;
    if (!NetworkFile::storable(entry.path, entry.value)) return kAdminRefused;
    if (operation == kFirstWrite) control.drop_pending(device, entry.file);
    NetworkFile contents = control.pending_or_stored(device, entry.file);
    contents.change(entry.path, entry.value);
    if (operation != kLastWrite) {
        control.keep_pending(device, entry.file, std::move(contents));
        return kAdminOk;
    }
    control.drop_pending(device, entry.file);
    return write_device_file(device, entry.file, contents.text()) ? kAdminOk : kAdminRefused;
}

}  // namespace

void answer_entry_write(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out) {
    if (request.bytes.size() < kWriteSize || !addressed_to(device, request.bytes, 6)) return;
    control.take(device, request);
    const uint16_t sequence = get_u16(request.bytes, 4);
    const AdminDatagrams::AnsweredWrite write{request.sender_net, request.sender_port, sequence, 0};
    if (const auto repeated = control.repeated_write(device, write)) {
        send_write_answer(control, device, request, out, sequence, *repeated);
        return;
    }
    const auto entry = entry_of(request.bytes, 25, 35, 4, 297);
    const int16_t result =
        entry ? carry_out_write(control, device, get_u16(request.bytes, 23), *entry) : kAdminRefused;
    control.remember_write(device, {write.pc_net, write.pc_port, sequence, result});
    send_write_answer(control, device, request, out, sequence, result);
}

void answer_entry_read(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out) {
    if (request.bytes.size() < kReadSize || !addressed_to(device, request.bytes, 6)) return;
    control.take(device, request);
    const auto entry = entry_of(request.bytes, 23, 29, 3, 291);
    const uint16_t sequence = get_u16(request.bytes, 4);
    std::optional<std::string> value;
    int16_t result = kAdminRefused;
    if (entry && entry->path.key) {
        value = load_network_file(device, entry->file).get(entry->path);
        result = value ? kAdminOk : kAdminNotFound;
    }
    const AnswerTo to = answer_to(control, device, request, sequence);
    auto answer = admin_answer(kReadAnswer, 76);
    put_u16(answer, 4, to.sequence);
    put_address(answer, 6, to.pc_net);
    put_u16(answer, 10, static_cast<uint16_t>(result));
    if (value) put_text(answer, 12, kValueField, *value);
    out.reply(answer);
}

}  // namespace kvt::devsim::admin
