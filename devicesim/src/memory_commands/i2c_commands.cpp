// Command 13: an I2C command list (the head words in the request header, the
// rest as data), run on the device's bus (i2c_bus.h) and answered at once
// with its answer words.
#include <vector>

#include "command_fields.h"
#include "i2c_bus.h"
#include "memory_handlers.h"

namespace kvt::devsim::memory {
namespace {

constexpr uint32_t kMaxListBytes = 8192;

Next i2c_command(Device& device, Request& request) {
    const auto head = request.extra();
    const uint32_t data_length = request.data_length();
    if (head.size() % 2 != 0 || data_length % 2 != 0 || head.size() + data_length > kMaxListBytes) {
        return Next::close;
    }
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.resize(head.size() + data_length);
    if (!request.read_data(std::span(bytes).subspan(head.size()))) return Next::close;
    std::vector<uint16_t> list(bytes.size() / 2);
    words_from_bytes(bytes, list);
    const std::vector<uint16_t> reply = run_i2c_list(device, list);
    AnswerBytes words;
    return answer(request, words.words(reply).view());
}

}  // namespace

void add_i2c_commands(Dispatcher& dispatcher) {
    dispatcher.on_command(13, i2c_command);
}

}  // namespace kvt::devsim::memory
