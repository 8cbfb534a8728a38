// The device's long name over a connection: read (4352, a 33-byte answer,
// the name padded with zero bytes) and change (8, the new name with its
// terminator inline in the header; answered 0, or -6 for a name that is too
// long or not terminated).
#include <algorithm>
#include <string>

#include "command_fields.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/fleet.h"
#include "memory_handlers.h"

namespace kvt::devsim::memory {
namespace {

constexpr size_t kLongNameAnswerSize = kMaxLongNameLength + 1;
constexpr uint16_t kNameRefused = static_cast<uint16_t>(-6);

Next read_long_name(Device& device, Request& request) {
    const std::string name = device.long_name();
    std::vector<uint8_t> field(kLongNameAnswerSize, 0);
    std::copy_n(name.begin(), std::min(name.size(), kMaxLongNameLength), field.begin());
    return answer(request, field);
}

Next change_long_name(Device& device, Request& request) {
    const auto inline_text = request.extra();
    const auto end = std::find(inline_text.begin(), inline_text.end(), uint8_t{0});
    const auto length = static_cast<size_t>(end - inline_text.begin());
    AnswerBytes result;
    if (end == inline_text.end() || length > kMaxLongNameLength) {
        result.u16(kNameRefused);
    } else {
        device.set_long_name(std::string(inline_text.begin(), end));
        result.u16(0);
    }
    return answer(request, result.view());
}

}  // namespace

void add_long_name_commands(Dispatcher& dispatcher) {
    dispatcher.on_command(8, change_long_name);
    dispatcher.on_command(4352, read_long_name);
}

}  // namespace kvt::devsim::memory
