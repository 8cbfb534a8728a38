// The flash faults (FlashFaults) around the memory commands: a device that
// breaks off, refuses or stays busy in the middle of the flash sequence of its
// program sector, or drops the connection right after a halt request.
#include <kltcp20_device_words.h>

#include <algorithm>
#include <vector>

#include "../memory_commands/command_fields.h"
#include "kvt/devsim/device.h"
#include "model_parts.h"

namespace kvt::devsim::model {
namespace {

// The command codes whose dispatcher handlers are wrapped below.
constexpr uint16_t kReadValueCommand = 1;
constexpr uint16_t kWriteValueCommand = 2;
constexpr uint16_t kWriteBlockCommand = 4;
constexpr uint16_t kWriteBlockAcknowledgedCommand = 23;
// The final word of the erase sequence, written to the program sector's first word.
constexpr uint16_t kEraseCommandWord = 0x0030;
// discard drops data in pieces of this size, so a large write needs no larger buffer.
constexpr size_t kDiscardChunk = 8192;

using memory::header_u16;
using memory::header_u32;

// Cut after the erase: the poll that finds the sector ready is answered, then
// the connection closes.
CommandHandler read_value(CommandHandler original) {
    // Only a read of kProgramSectorWord made while cut_after_erase is set is watched. A missing
    // address compares unequal and goes straight to the original handler.
    return [original = std::move(original)](Device& device, Request& request) {
        const auto address = header_u32(request, 8);
        if (address != kProgramSectorWord || !device.faults().get().flash.cut_after_erase)
            return original(device, request);
        const bool was_busy = device.memory().peek(kModelEraseBusy) != 0;
        const Next next = original(device, request);
        // The cut happens only when this read changed kModelEraseBusy from set to clear, which is
        // the poll that finds the erase finished. Its answer has already been sent by then.
        if (!was_busy || device.memory().peek(kModelEraseBusy) != 0) return next;
        flash_fault_acted(device, [](FlashFaults& f) { f.cut_after_erase = false; });
        return Next::close;
    };
}

// Cut after the halt; an erase that never ends.
CommandHandler write_value(CommandHandler original) {
    return [original = std::move(original)](Device& device, Request& request) {
        const auto address = header_u32(request, 8);
        const auto value = header_u16(request, 12);
        const FlashFaults flash = device.faults().get().flash;
        // The halt write is carried out, the original's result is ignored, and the connection
        // closes whatever that result was.
        if (flash.cut_after_halt && address == kHaltRequestWord && value == KLTCP_HALT_CODE) {
            original(device, request);
            flash_fault_acted(device, [](FlashFaults& f) { f.cut_after_halt = false; });
            return Next::close;
        }
        if (flash.busy_forever && address == kProgramSectorWord && value == kEraseCommandWord) {
            const uint16_t erases = device.memory().peek(kModelErases);
            const Next next = original(device, request);
            // The fault counts as acted on only when this write actually started an erase, shown
            // by the erase counter changing. Setting kModelEraseStuck then keeps the sector
            // reporting busy.
            if (device.memory().peek(kModelErases) != erases) {
                device.memory().poke(kModelEraseStuck, 1);
                flash_fault_acted(device, [](FlashFaults& f) { f.busy_forever = false; });
            }
            return next;
        }
        return original(device, request);
    };
}

// Reads and drops `bytes` bytes of the request's data.
bool discard(Request& request, uint64_t bytes) {
    // Returns false as soon as a read fails; a count of zero reads nothing and returns true.
    std::vector<uint8_t> chunk(kDiscardChunk);
    while (bytes > 0) {
        const auto part = std::span(chunk).first(static_cast<size_t>(std::min<uint64_t>(bytes, chunk.size())));
        if (!request.read_data(part)) return false;
        bytes -= part.size();
    }
    return true;
}

// A refused write: the words are read and dropped, and an acknowledged write
// answers kFlashWriteRefused.
Next refuse(Device& device, Request& request, bool acknowledged) {
    // data_length counts words here, so data_length 3 drops 6 bytes. An unacknowledged write then
    // answers nothing.
    if (!discard(request, 2 * uint64_t{request.data_length()})) return Next::close;
    flash_fault_acted(device, [](FlashFaults& f) { f.refuse_write = false; });
    if (!acknowledged) return Next::serve;
    memory::AnswerBytes status;
    status.u16(static_cast<uint16_t>(kFlashWriteRefused));
    return memory::answer(request, status.view());
}

// The first `count` words are programmed, then the connection breaks.
Next cut_write(Device& device, Request& request, uint32_t address, uint32_t count) {
    // The count is capped by data_length: count 2 with data_length 5 reads 4 bytes and writes 2
    // words, and the remaining data is left unread. write_block passes the words through the
    // memory hooks.
    std::vector<uint8_t> bytes(2 * size_t{std::min(count, request.data_length())});
    if (!request.read_data(bytes)) return Next::close;
    std::vector<uint16_t> words(bytes.size() / 2);
    memory::words_from_bytes(bytes, words);
    device.memory().write_block(address, words);
    flash_fault_acted(device, [](FlashFaults& f) { f.cut_after_words.reset(); });
    return Next::close;
}

CommandHandler write_block(CommandHandler original, bool acknowledged) {
    return [original = std::move(original), acknowledged](Device& device, Request& request) {
        const auto address = header_u32(request, 8);
        const FlashFaults flash = device.faults().get().flash;
        // end is exclusive. into_sector holds when [address, end) meets the sector:
        // kProgramSectorWord - 2 with data_length 4 gives end kProgramSectorWord + 2, which enters
        // the sector.
        const uint64_t end = address ? uint64_t{*address} + request.data_length() : 0;
        const bool into_sector = address && *address < kProgramSectorWord + kProgramSectorWordCount &&
                                 end > kProgramSectorWord;
        // When both faults are set, refusal is checked first, so the cut waits for a later write.
        if (into_sector && flash.refuse_write) return refuse(device, request, acknowledged);
        if (into_sector && flash.cut_after_words)
            return cut_write(device, request, *address, *flash.cut_after_words);
        return original(device, request);
    };
}

// Replaces the handler with a wrapper around it, leaving commands that have no handler unwrapped.
// The originals must therefore be registered before this runs.
void wrap(Dispatcher& dispatcher, uint16_t command, CommandHandler (*wrapper)(CommandHandler)) {
    if (const CommandHandler* handler = dispatcher.command(command))
        dispatcher.on_command(command, wrapper(*handler));
}

}  // namespace

// A read-modify-write of the knobs: the fault is cleared unless repeat is set, and silent_after
// turns on dropping both answers and datagrams.
void flash_fault_acted(Device& device, void (*clear)(FlashFaults&)) {
    FaultKnobs knobs = device.faults().get();
    if (!knobs.flash.repeat) clear(knobs.flash);
    if (knobs.flash.silent_after) {
        knobs.drop_answers = true;
        knobs.drop_datagrams = true;
    }
    device.faults().set(knobs);
}

void add_flash_fault_commands(Dispatcher& dispatcher) {
    wrap(dispatcher, kReadValueCommand, read_value);
    wrap(dispatcher, kWriteValueCommand, write_value);
    // Capture-less lambdas convert to the function pointer that wrap takes, fixing the
    // acknowledged flag for each command.
    wrap(dispatcher, kWriteBlockCommand, [](CommandHandler h) { return write_block(std::move(h), false); });
    wrap(dispatcher, kWriteBlockAcknowledgedCommand,
         [](CommandHandler h) { return write_block(std::move(h), true); });
}

}  // namespace kvt::devsim::model
