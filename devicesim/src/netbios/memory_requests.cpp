// Requests on the device's 16-bit memory: single values (1, 2), word blocks
// (3, 4, and 0x17 with an acknowledge), 32-bit word blocks (0x22 for one,
// 0x24 for several: status 0, then the double words), arbiter blocks (0x1B
// reads a byte per answer word, 0x10 writes bytes) and FIFO headers (0x11).
// Memory layouts as on the TCP connections (memory_commands.h).
#include <algorithm>
#include <vector>

#include "../memory_commands/device_answers.h"
#include "kvt/devsim/device.h"
#include "netbios_requests.h"
#include "request_data.h"

namespace kvt::devsim::netbios {
namespace {

Next read_value(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    return reply_u16(out, device.memory().read(request.address()));
}

Next write_value(Device& device, const NetbiosRequest& request, NetbiosReply&) {
    const auto value = data_words(request, 1);
    if (!value) return Next::close;
    device.memory().write(request.address(), value->front());
    return Next::serve;
}

Next read_words(Device& device, uint32_t address, uint32_t count, NetbiosReply& out) {
    if (count > kMaxAnswerWords) return Next::close;
    std::vector<uint16_t> words(count);
    device.memory().read_block(address, words);
    return reply_words(out, words);
}

Next read_block(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    return read_words(device, request.address(), request.param3, out);
}

bool take_block(Device& device, const NetbiosRequest& request) {
    const auto words = data_words(request, request.param3);
    if (!words) return false;
    device.memory().write_block(request.address(), *words);
    return true;
}

Next write_block(Device& device, const NetbiosRequest& request, NetbiosReply&) {
    return take_block(device, request) ? Next::serve : Next::close;
}

Next write_block_acknowledged(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    if (!take_block(device, request)) return Next::close;
    return reply_u16(out, 0);
}

// Double word i is word 2i (low half) and word 2i + 1 (high half).
Next read_dword_block(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    const uint32_t count = request.code == 0x22 ? 1 : request.param3;
    if (2 * count > kMaxAnswerWords) return Next::close;
    std::vector<uint16_t> words(1 + 2 * size_t{count}, 0);  // the status first
    device.memory().read_block(request.address(), std::span(words).subspan(1));
    return reply_words(out, words);
}

// Byte i of an arbiter block at x is byte i % 2 of word x + i / 2 (the first
// in the low half); it travels in the low half of an answer word of its own.
Next read_arbiter_block(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    const uint32_t count = request.param3;
    if (count > kMaxAnswerWords) return Next::close;
    std::vector<uint16_t> stored((count + 1) / 2);
    device.memory().read_block(request.address(), stored);
    std::vector<uint16_t> words(count);
    for (uint32_t i = 0; i < count; ++i) words[i] = (stored[i / 2] >> (8 * (i % 2))) & 0xFF;
    return reply_words(out, words);
}

Next write_arbiter_block(Device& device, const NetbiosRequest& request, NetbiosReply&) {
    const uint32_t count = request.param3;
    if (request.data.size() < count) return Next::close;
    std::vector<uint8_t> bytes(request.data.begin(), request.data.begin() + count);
    bytes.resize(count + count % 2, 0);
    std::vector<uint16_t> words(bytes.size() / 2);
    memory::words_from_bytes(bytes, words);
    device.memory().write_block(request.address(), words);
    return Next::serve;
}

Next fifo_header(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    return reply(out, memory::fifo_header_answer(device, request.address(), request.param3).view());
}

}  // namespace

void add_memory_requests(Dispatcher& dispatcher) {
    dispatcher.on_netbios(1, read_value);
    dispatcher.on_netbios(2, write_value);
    dispatcher.on_netbios(3, read_block);
    dispatcher.on_netbios(4, write_block);
    dispatcher.on_netbios(0x10, write_arbiter_block);
    dispatcher.on_netbios(0x11, fifo_header);
    dispatcher.on_netbios(0x17, write_block_acknowledged);
    dispatcher.on_netbios(0x1B, read_arbiter_block);
    dispatcher.on_netbios(0x22, read_dword_block);
    dispatcher.on_netbios(0x24, read_dword_block);
}

}  // namespace kvt::devsim::netbios
