// PAI commands (39): the device runs the command on its memory and answers
// its result (i16) and the number of output words (u32) it left at the
// command's output address.
#include <algorithm>
#include <vector>

#include "../memory_commands/command_fields.h"
#include "channel_handlers.h"
#include "pai_run.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim::channels {
namespace {

// The packed 30-byte record (pointers unused): command (u16 at 0), input
// words (u32 at 6), input address (10), output capacity (18), output
// address (22); it ends with the quit time-out (26).
constexpr size_t kPaiRecordSize = 30;

struct PaiRecord {
    uint16_t command = 0;
    uint32_t input_words = 0;
    uint32_t input_address = 0;
    uint32_t output_capacity = 0;
    uint32_t output_address = 0;
};

uint32_t u32_at(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}

PaiResult run(DeviceMemory& memory, const PaiRecord& record) {
    switch (record.command) {
        case kPaiCopy: {
            const uint32_t count = std::min(record.input_words, record.output_capacity);
            if (count > kPaiMaxWords) return {kPaiTooManyWords, 0};
            std::vector<uint16_t> words(count);
            memory.read_block(record.input_address, words);
            memory.write_block(record.output_address, words);
            return {0, count};
        }
        case kPaiFill: {
            if (record.input_words > kPaiMaxWords) return {kPaiTooManyWords, 0};
            const std::vector<uint16_t> words(record.input_words, memory.read(record.input_address));
            memory.write_block(record.output_address, words);
            return {0, record.input_words};
        }
        default:
            return {kPaiUnknownCommand, 0};
    }
}

}  // namespace

std::optional<PaiResult> run_pai_record(DeviceMemory& memory, std::span<const uint8_t> bytes) {
    if (bytes.size() < kPaiRecordSize) return std::nullopt;
    const PaiRecord record{static_cast<uint16_t>(bytes[0] | bytes[1] << 8), u32_at(bytes, 6), u32_at(bytes, 10),
                           u32_at(bytes, 18), u32_at(bytes, 22)};
    return run(memory, record);
}

Next serve_pai(Device& device, Request& request) {
    const auto header = request.header_bytes();
    const auto outcome = run_pai_record(device.memory(), header.size() > 8 ? header.subspan(8) : header.subspan(0, 0));
    if (!outcome) return Next::close;
    const PaiResult result = *outcome;
    memory::AnswerBytes answer;
    answer.u16(static_cast<uint16_t>(result.result)).u32(result.words);
    return memory::answer(request, answer.view());
}

}  // namespace kvt::devsim::channels
