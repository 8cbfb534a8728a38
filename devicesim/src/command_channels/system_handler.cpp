// System commands (66): the text follows the code and the total length, all
// of it counted as header; answered with a 4-byte result.
#include <charconv>
#include <string_view>

#include "../memory_commands/command_fields.h"
#include "channel_handlers.h"

namespace kvt::devsim::channels {
namespace {

constexpr size_t kSystemPrefixSize = 4;
constexpr std::string_view kResultCommand = "result ";

int32_t run(std::string_view text) {
    if (text == "ping") return 0;
    if (text.starts_with(kResultCommand)) {
        const std::string_view number = text.substr(kResultCommand.size());
        int32_t result = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
        if (error == std::errc{} && end == number.data() + number.size()) return result;
    }
    return kSystemUnknownCommand;
}

}  // namespace

Next serve_system(Device& device, Request& request, CommandChannels& state) {
    const auto header = request.header_bytes();
    const std::string text(header.begin() + kSystemPrefixSize, header.end());
    state.keep_system_command(device, text);
    memory::AnswerBytes result;
    result.u32(static_cast<uint32_t>(run(text)));
    return memory::answer(request, result.view());
}

}  // namespace kvt::devsim::channels
