// Command 41: program the staged image. The request is 12 bytes: u16 41, u32
// staging address, u16 mode, u32 length in words (its second field is no
// header length; the reader takes the 12 bytes whole). The device copies the
// words from the staging address into its firmware flash (kFirmwareFlash)
// and answers a 16-bit result: 0, or -2311 while the fault knob asks for a
// repeat.
#include "command_fields.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"
#include "memory_handlers.h"

namespace kvt::devsim::memory {
namespace {

constexpr uint16_t kProgramAgain = static_cast<uint16_t>(-2311);

// A repeat the knobs still ask for, counted down.
bool take_repeat(Device& device) {
    FaultKnobs knobs = device.faults().get();
    if (knobs.program_repeats == 0) return false;
    --knobs.program_repeats;
    device.faults().set(knobs);
    return true;
}

Next program_staged_image(Device& device, Request& request) {
    const auto staging = header_u32(request, 2);
    const auto length = header_u32(request, 8);
    if (!staging || !length || *length > kFirmwareFlashWords) return Next::close;
    AnswerBytes result;
    if (take_repeat(device)) {
        result.u16(kProgramAgain);
        return answer(request, result.view());
    }
    DeviceMemory& memory = device.memory();
    for (uint32_t index = 0; index < *length; ++index) {
        memory.poke(kFirmwareFlash + index, memory.peek(*staging + index));
    }
    result.u16(0);
    return answer(request, result.view());
}

}  // namespace

void add_program_command(Dispatcher& dispatcher) {
    dispatcher.on_command(kProgramStagedCommand, program_staged_image);
}

}  // namespace kvt::devsim::memory
