// The inline request text and the text answers of the connection type (71)
// and attach identifier (72) commands.
#include <algorithm>
#include <string>

#include "../memory_commands/command_fields.h"
#include "session_handlers.h"

namespace kvt::devsim::session {
namespace {

constexpr size_t kTextLengthAt = 8;
constexpr size_t kTextAt = 12;

}  // namespace

std::string request_text(const Request& request) {
    const auto header = request.header_bytes();
    // A header of 12 bytes or fewer carries no text.
    if (header.size() <= kTextAt) return {};
    const auto text = header.subspan(kTextAt);
    const auto announced = memory::header_u32(request, kTextLengthAt).value_or(0);
    // The text is cut to the shorter of what the header holds and the announced length; for
    // example, 20 bytes after offset 12 with an announced length of 8 give 8 bytes.
    const size_t length = std::min<size_t>(text.size(), announced);
    std::string out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    // The text stops at the first terminator; without one, find returns npos and substr keeps the
    // whole text.
    return out.substr(0, out.find('\0'));
}

std::vector<uint8_t> text_answer(std::span<const uint8_t> head, const std::string& text, bool empty_as_none) {
    const bool carried = !(text.empty() && empty_as_none);
    // The length counts the terminator, so "ok" gives 3, and an empty text gives 1, or 0 when
    // empty_as_none is set.
    const auto length = static_cast<uint32_t>(carried ? text.size() + 1 : 0);
    memory::AnswerBytes answer;
    answer.bytes(head).u32(length);
    // c_str supplies the terminator that the length includes.
    if (carried) answer.bytes({reinterpret_cast<const uint8_t*>(text.c_str()), length});
    return {answer.view().begin(), answer.view().end()};
}

}  // namespace kvt::devsim::session
