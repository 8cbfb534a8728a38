// Command 71, the connection type request: u32 connection type at offset 4,
// u32 text length T at offset 8, T bytes of text with its terminator inline.
// Answer: i32 result, u32 value, u32 text length, the text.
#include <string>

#include "../memory_commands/command_fields.h"
#include "kvt/devsim/device.h"
#include "session_handlers.h"

namespace kvt::devsim::session {
namespace {

constexpr size_t kValueAt = 4;

}  // namespace

Next serve_connection_type(Device& device, Request& request, SessionCommands& commands) {
    const uint32_t type = memory::header_u32(request, kValueAt).value_or(0);
    const std::string text = request_text(request);
    memory::AnswerBytes head;
    if (device.config().password.empty() || commands.accept_reply(device, text)) {
        commands.note(device, [&](SessionRecord& record) { record.accepted_types.push_back(type); });
        head.u32(0).u32(type);
        return memory::answer(request,
                              text_answer(head.view(), commands.answers(device).connection_text, true));
    }
    head.u32(static_cast<uint32_t>(kLoginRequired)).u32(0);
    return memory::answer(request, text_answer(head.view(), commands.issue_challenge(device), false));
}

}  // namespace kvt::devsim::session
