/*
 * Converts request data to words and turns each send into the session's next step; every reply
 * helper goes through reply(), so a refused or failed send closes the session.
 */
#include "request_data.h"

namespace kvt::devsim::netbios {

std::optional<std::vector<uint16_t>> data_words(const NetbiosRequest& request, size_t count) {
    // Two bytes per word: a count of 3 needs at least 6 bytes, and any extra bytes are ignored.
    if (request.data.size() < 2 * count) return std::nullopt;
    std::vector<uint16_t> words(count);
    memory::words_from_bytes(request.data, words);
    return words;
}

Next reply(NetbiosReply& out, std::span<const uint8_t> message) {
    return out.send(message) ? Next::serve : Next::close;
}

Next reply_u16(NetbiosReply& out, uint16_t value) {
    memory::AnswerBytes bytes;
    bytes.u16(value);
    return reply(out, bytes.view());
}

Next reply_words(NetbiosReply& out, std::span<const uint16_t> words) {
    return reply(out, memory::wire_bytes(words));
}

}  // namespace kvt::devsim::netbios
