// Control commands: the reboot request (20, answered with the marker word;
// it starts the device's restart when the fault knobs ask for one),
// the rack log-in (28, the rack name inline in the header) and the reset
// (60, answered with a 32-bit result).
#include <kltcp20_device_words.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>

#include "command_fields.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"
#include "device_answers.h"
#include "memory_handlers.h"

namespace kvt::devsim::memory {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

Next set_reboot(Device& device, Request& request) {
    AnswerBytes accepted;
    accepted.u16(take_reboot_request(device));
    return answer(request, accepted.view());
}

Next rack_log_in(Device& device, Request& request) {
    const auto name = request.extra();
    AnswerBytes result;
    result.u16(rack_log_in_answer(device, std::string_view(reinterpret_cast<const char*>(name.data()), name.size())));
    return answer(request, result.view());
}

Next reset_device(Device&, Request& request) {
    if (!header_u16(request, 8)) return Next::close;
    AnswerBytes result;
    result.u32(0);
    return answer(request, result.view());
}

}  // namespace

uint16_t take_reboot_request(Device& device) {
    const FaultKnobs knobs = device.faults().get();
    if (knobs.restart_never) {
        device.restart().begin(std::nullopt);
    } else if (knobs.restart_ms) {
        device.restart().begin(std::chrono::milliseconds(*knobs.restart_ms));
    }
    return KLTCP_MARKER_WORD;
}

uint16_t rack_log_in_answer(const Device& device, std::string_view rack) {
    return same_name(rack, device.name()) ? 0 : static_cast<uint16_t>(kRackUnknown);
}

void add_control_commands(Dispatcher& dispatcher) {
    dispatcher.on_command(20, set_reboot);
    dispatcher.on_command(28, rack_log_in);
    dispatcher.on_command(60, reset_device);
}

}  // namespace kvt::devsim::memory
