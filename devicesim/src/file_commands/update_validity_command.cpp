// Firmware update validity query (40): eight 16-bit values describe the
// update; the device answers one signed 16-bit value (0: it accepts it). What
// the simulated device answers is set through FileCommands.
#include "file_command_handlers.h"

namespace kvt::devsim {

Next serve_update_validity(Device& device, Request& request, FileCommands& commands) {
    commands.note(device,
                  {request.command(), {request.header_bytes().begin(), request.header_bytes().end()}, {}});
    const auto answer = static_cast<uint16_t>(commands.update_validity_answer(device));
    const uint8_t bytes[2] = {static_cast<uint8_t>(answer), static_cast<uint8_t>(answer >> 8)};
    return request.answer().write(bytes) ? Next::serve : Next::close;
}

}  // namespace kvt::devsim
