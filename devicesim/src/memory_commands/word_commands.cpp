// Commands on the device's 16-bit memory: single values (1, 2), word blocks
// (3, 4, 23), arbiter blocks (16), FIFO headers (17) and 32-bit word blocks
// (34, 36). Blocks are streamed in chunks of 64 KiB, so a request for a huge
// block never makes the device hold it whole.
#include <algorithm>
#include <vector>

#include "command_fields.h"
#include "kvt/devsim/device.h"
#include "device_answers.h"
#include "memory_handlers.h"

namespace kvt::devsim::memory {
namespace {

// 64 KiB: a flash image leaves in one piece, so that the client finds it
// waiting instead of taking it chunk by chunk as it is made.
constexpr uint32_t kChunkWords = 0x8000;

Next read_value(Device& device, Request& request) {
    const auto address = header_u32(request, 8);
    if (!address) return Next::close;
    AnswerBytes value;
    value.u16(device.memory().read(*address));
    return answer(request, value.view());
}

Next write_value(Device& device, Request& request) {
    const auto address = header_u32(request, 8);
    const auto value = header_u16(request, 12);
    if (!address || !value) return Next::close;
    device.memory().write(*address, *value);
    return Next::serve;
}

// Sends `count` words from `address` on, chunk by chunk.
Next answer_words(Device& device, Request& request, uint32_t address, uint64_t count) {
    // Kept per connection thread: a fresh 64 KiB each time costs page faults.
    thread_local std::vector<uint16_t> words;
    while (count > 0) {
        words.resize(static_cast<size_t>(std::min<uint64_t>(count, kChunkWords)));
        device.memory().read_block(address, words);
        if (answer(request, wire_bytes(words)) == Next::close) return Next::close;
        address += static_cast<uint32_t>(words.size());
        count -= words.size();
    }
    return Next::serve;
}

Next read_block(Device& device, Request& request) {
    const auto address = header_u32(request, 8);
    if (!address) return Next::close;
    return answer_words(device, request, *address, request.data_length());
}

// Takes the words behind the header into memory; false when the connection ends first.
bool take_words(Device& device, Request& request) {
    const auto address = header_u32(request, 8);
    if (!address) return false;
    uint32_t at = *address;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> words;
    for (uint32_t left = request.data_length(); left > 0;) {
        const uint32_t chunk = std::min(left, kChunkWords);
        bytes.resize(2 * size_t{chunk});
        words.resize(chunk);
        if (!request.read_data(bytes)) return false;
        words_from_bytes(bytes, words);
        device.memory().write_block(at, words);
        at += chunk;
        left -= chunk;
    }
    return true;
}

Next write_block(Device& device, Request& request) {
    return take_words(device, request) ? Next::serve : Next::close;
}

Next write_block_acknowledged(Device& device, Request& request) {
    if (!take_words(device, request)) return Next::close;
    AnswerBytes result;
    result.u16(0);
    return answer(request, result.view());
}

Next write_arbiter_block(Device& device, Request& request) {
    const auto address = header_u32(request, 8);
    if (!address) return Next::close;
    uint32_t at = *address;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> words;
    for (uint32_t left = request.data_length(); left > 0;) {
        const uint32_t chunk = std::min(left, 2 * kChunkWords);  // even, so pairs never split
        bytes.assign(chunk + chunk % 2, 0);
        if (!request.read_data(std::span(bytes).first(chunk))) return Next::close;
        words.resize(bytes.size() / 2);
        words_from_bytes(bytes, words);
        device.memory().write_block(at, words);
        at += static_cast<uint32_t>(words.size());
        left -= chunk;
    }
    return Next::serve;
}

Next fifo_header(Device& device, Request& request) {
    const auto address = header_u32(request, 8);
    const auto selector = header_u16(request, 12);
    if (!address || !selector) return Next::close;
    return answer(request, fifo_header_answer(device, *address, *selector).view());
}

Next read_dword_block(Device& device, Request& request) {
    const auto address = header_u32(request, 8);
    if (!address) return Next::close;
    const uint32_t count = request.data_length();
    if (count == 0) return Next::serve;  // nothing to send, not even a status
    // Double word i is word 2i (low half) and word 2i + 1 (high half): on the
    // little-endian wire the same bytes as the words in order.
    if (answer_words(device, request, *address, 2 * uint64_t{count}) == Next::close) return Next::close;
    AnswerBytes status;
    status.u16(0);
    return answer(request, status.view());
}

}  // namespace

AnswerBytes fifo_header_answer(Device& device, uint32_t address, uint16_t selector) {
    constexpr uint32_t kFifoHeaderWords = 33;
    std::vector<uint16_t> words(kFifoHeaderWords);
    device.memory().read_block(address + kFifoHeaderWords * selector, words);
    AnswerBytes header;
    header.u16(0).words(words);
    return header;
}

void add_word_commands(Dispatcher& dispatcher) {
    dispatcher.on_command(1, read_value);
    dispatcher.on_command(2, write_value);
    dispatcher.on_command(3, read_block);
    dispatcher.on_command(4, write_block);
    dispatcher.on_command(16, write_arbiter_block);
    dispatcher.on_command(17, fifo_header);
    dispatcher.on_command(23, write_block_acknowledged);
    dispatcher.on_command(34, read_dword_block);
    dispatcher.on_command(36, read_dword_block);
}

}  // namespace kvt::devsim::memory
