// PAI commands (39): the device runs the command on its memory and answers
// its result (i16) and the number of output words (u32) it left at the
// command's output address.
#include <algorithm>
#include <vector>

#include "../memory_commands/command_fields.h"
#include "channel_handlers.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim::channels {
namespace {

using memory::header_u16;
using memory::header_u32;

// The device's 30-byte record behind the frame header (pointers unused).
struct PaiRecord {
    uint16_t command = 0;
    uint32_t input_words = 0;
    uint32_t input_address = 0;
    uint32_t output_capacity = 0;
    uint32_t output_address = 0;
};

std::optional<PaiRecord> pai_record(const Request& request) {
    const auto command = header_u16(request, 8);
    const auto input_words = header_u32(request, 14);
    const auto input_address = header_u32(request, 18);
    const auto output_capacity = header_u32(request, 26);
    const auto output_address = header_u32(request, 30);
    if (!header_u32(request, 34)) return std::nullopt;  // the record ends with dwQuitTimeout
    return PaiRecord{*command, *input_words, *input_address, *output_capacity, *output_address};
}

struct PaiResult {
    int16_t result;
    uint32_t words;
};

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

Next serve_pai(Device& device, Request& request) {
    const auto record = pai_record(request);
    if (!record) return Next::close;
    const PaiResult result = run(device.memory(), *record);
    memory::AnswerBytes answer;
    answer.u16(static_cast<uint16_t>(result.result)).u32(result.words);
    return memory::answer(request, answer.view());
}

}  // namespace kvt::devsim::channels
