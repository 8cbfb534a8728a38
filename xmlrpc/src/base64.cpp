/*
 * Encodes bytes as base64 text and decodes it back, using a 256-entry class table built at compile
 * time from the alphabet. Encoding packs each three bytes into 24 bits and writes four alphabet
 * characters, padding a short last group with "=". Decoding first counts the characters that are
 * not white space and gives up unless they form whole groups of four. It then rebuilds the bytes
 * group by group.
 */
#include "kvt/xmlrpc/base64.h"

#include <array>

namespace KvtXmlRpc {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decode classes beside the sextet values 0..63.
constexpr std::uint8_t kPad = 64;
// The decoder skips space, tab, CR and LF, and they do not count toward groups; every other byte
// outside the alphabet and "=" is foreign.
constexpr std::uint8_t kSpace = 65;
constexpr std::uint8_t kForeign = 255;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kForeign;
    }
    for (std::uint8_t i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    table['='] = kPad;
    for (unsigned char c : {' ', '\t', '\r', '\n'}) {
        table[c] = kSpace;
    }
    return table;
}

constexpr auto kDecode = makeDecodeTable();

std::uint8_t classOf(char c) {
    return kDecode[static_cast<unsigned char>(c)];
}

}  // namespace

void appendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
    // Reserves four characters for each started group of three bytes; 4 bytes reserve (4+2)/3*4 =
    // 8.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        const char quad[4] = {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63],
                              kAlphabet[n & 63]};
        out.append(quad, 4);
    }
    // One or two bytes remain. A single byte 0x41 gives n = 0x410000 and sextets 16 and 16, so it
    // is written as "QQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest != 0) {
        const std::uint32_t n =
            (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        const char quad[4] = {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63],
                              rest == 2 ? kAlphabet[(n >> 6) & 63] : '=', '='};
        out.append(quad, 4);
    }
}

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    appendBase64(out, bytes);
    return out;
}

std::vector<std::uint8_t> base64Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::size_t significant = 0;
    for (char c : text) {
        significant += classOf(c) != kSpace;
    }
    // A count that is not a multiple of four decodes to nothing.
    if (significant % 4 != 0) {
        return out;
    }
    out.reserve(significant / 4 * 3);

    std::size_t pos = 0;
    // The next character that is not white space, or '\0' at the end (the
    // significant count guarantees four per group).
    auto next = [&]() -> char {
        while (pos < text.size() && classOf(text[pos]) == kSpace) {
            ++pos;
        }
        return pos < text.size() ? text[pos++] : '\0';
    };
    for (std::size_t group = 0; group < significant / 4; ++group) {
        std::uint32_t bits = 0;
        int sextets = 0;
        bool padded = false;
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t value = classOf(next());
            if (padded) {
                continue;  // the rest of a group ended by "=" is not examined
            }
            if (value == kPad) {
                padded = true;
            } else if (value < 64) {
                bits = (bits << 6) | value;
                ++sextets;
            } else {
                return out;  // a foreign character drops this group and the rest
            }
        }
        // Left-aligns the sextets in 24 bits so that the whole bytes sit at bits 16, 8 and 0. For
        // "QQ==", 1040 << 12 = 0x410000 gives one byte 0x41, since n sextets carry n-1 whole
        // bytes.
        bits <<= 6 * (4 - sextets);
        for (int b = 0; b < sextets - 1; ++b) {
            out.push_back(static_cast<std::uint8_t>(bits >> (16 - 8 * b)));
        }
    }
    return out;
}

}  // namespace KvtXmlRpc
