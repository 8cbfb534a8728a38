// The channel streaming registration: activation (54), channel list (55),
// process variable list (69), pseudo channel request (64) and the attach
// identifier (72). Lists follow the header as data; a list whose count does
// not match the announced length is refused with kListRefused, and a list
// longer than any valid one closes the connection (its bytes are not read).
#include <algorithm>
#include <vector>

#include "../memory_commands/command_fields.h"
#include "kvt/devsim/device.h"
#include "session_handlers.h"

namespace kvt::devsim::session {
namespace {

constexpr size_t kValueAt = 8;
constexpr size_t kChannelEntryBytes = 34;
// A two-byte count allows at most 0xFFFF entries of 34 bytes: 2 + 34 × 65535 = 2228192 bytes.
constexpr uint32_t kMaxChannelListBytes = 2 + kChannelEntryBytes * 0xFFFF;
constexpr uint32_t kMaxProcessVariables = 1u << 16;
// A four-byte count followed by up to 65536 identifiers of four bytes each gives 262148 bytes.
constexpr uint32_t kMaxProcessVariableBytes = 4 + 4 * kMaxProcessVariables;
constexpr size_t kAttachValueAt = 4;
constexpr size_t kPseudoChannelAt = 10;

uint32_t data_port(const Device& device, const SessionAnswers& answers) {
    // The cast comes before the + 1, so a device port of 65535 gives 65536 rather than wrapping to
    // 0.
    return answers.data_port.value_or(static_cast<uint32_t>(device.port()) + 1);
}

Next answer_result(Request& request, int32_t result) {
    memory::AnswerBytes answer;
    answer.u32(static_cast<uint32_t>(result));
    return memory::answer(request, answer.view());
}

// The list behind the header; nothing when it is longer than `limit` or the
// connection ends first.
std::optional<std::vector<uint8_t>> read_list(Request& request, uint32_t limit) {
    // The length is checked before anything is allocated, so an announced length cannot make a
    // huge buffer. The bytes of a longer list stay unread, and the callers close the connection.
    if (request.data_length() > limit) return std::nullopt;
    std::vector<uint8_t> list(request.data_length());
    // A short read means the connection ended, and the partial list is dropped.
    if (!request.read_data(list)) return std::nullopt;
    return list;
}

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

Next serve_activate(Device& device, Request& request, SessionCommands& commands) {
    // The answers are a copy taken under the lock and then used without it.
    const SessionAnswers answers = commands.answers(device);
    memory::AnswerBytes answer;
    answer.u32(static_cast<uint32_t>(answers.activate_result))
        .u32(data_port(device, answers))
        .u32(answers.mode);
    return memory::answer(request, answer.view());
}

Next serve_channel_list(Device& device, Request& request, SessionCommands& commands) {
    const uint16_t value = memory::header_u16(request, kValueAt).value_or(0);
    const auto list = read_list(request, kMaxChannelListBytes);
    if (!list) return Next::close;
    // The count is the little-endian u16 in the first two bytes. A list shorter than two bytes
    // counts 0 and then fails the size check.
    const auto entries = static_cast<uint16_t>(list->size() >= 2 ? (*list)[0] | (*list)[1] << 8 : 0);
    // For example, a count of 3 needs exactly 2 + 34 × 3 = 104 bytes. A list of any other size is
    // refused and nothing is recorded.
    if (list->size() != 2 + kChannelEntryBytes * entries) return answer_result(request, kListRefused);
    commands.note(device, [&](SessionRecord& record) {
        // The latest matching list replaces any earlier one, and it is kept with its count bytes.
        record.channels = ChannelRegistration{value, entries, *list};
    });
    return answer_result(request, commands.answers(device).list_result);
}

Next serve_process_variables(Device& device, Request& request, SessionCommands& commands) {
    const uint16_t value = memory::header_u16(request, kValueAt).value_or(0);
    const auto list = read_list(request, kMaxProcessVariableBytes);
    if (!list) return Next::close;
    const uint32_t entries = list->size() >= 4 ? u32_at(*list, 0) : 0;
    // Widening to size_t before the multiplication keeps 4 × entries from wrapping in u32
    // arithmetic. In u32, a count of 0x40000001 would wrap to 4 and let an 8-byte list pass.
    if (list->size() < 4 || list->size() != 4 + 4 * static_cast<size_t>(entries))
        return answer_result(request, kListRefused);
    ProcessVariableRegistration registration{value, {}};
    // The count matched the size, so this loop reads exactly `entries` identifiers.
    for (size_t at = 4; at < list->size(); at += 4) registration.identifiers.push_back(u32_at(*list, at));
    commands.note(device, [&](SessionRecord& record) { record.process_variables = std::move(registration); });
    return answer_result(request, commands.answers(device).list_result);
}

Next serve_pseudo_channel(Device& device, Request& request, SessionCommands& commands) {
    // When the header does not hold the field, channel 0 is recorded.
    const uint16_t channel = memory::header_u16(request, kPseudoChannelAt).value_or(0);
    commands.note(device, [&](SessionRecord& record) { record.pseudo_channels.push_back(channel); });
    return answer_result(request, commands.answers(device).list_result);
}

Next serve_attach_id(Device& device, Request& request, SessionCommands& commands) {
    const uint32_t value = memory::header_u32(request, kAttachValueAt).value_or(0);
    // The value is recorded before the answer is built, whatever that answer turns out to be.
    commands.note(device, [&](SessionRecord& record) { record.attach_values.push_back(value); });
    const SessionAnswers answers = commands.answers(device);
    memory::AnswerBytes head;
    head.u32(static_cast<uint32_t>(answers.attach_result)).u32(answers.mode).u32(data_port(device, answers));
    // An empty attach_text goes out as length 0 with no text bytes.
    return memory::answer(request, text_answer(head.view(), answers.attach_text, true));
}

}  // namespace kvt::devsim::session
