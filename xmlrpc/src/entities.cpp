/*
 * Escapes and unescapes the five predefined XML entities from one shared list. For encoding, a
 * compile-time table maps each byte to its entity name; for decoding, the names are tried in list
 * order after each "&". Appending encoded text first measures the exact size, then writes in place
 * into the resized string.
 */
#include "entities.h"

#include <array>
#include <cstring>

#include "kvt/xmlrpc/tags.h"

namespace KvtXmlRpc {
namespace {

struct Entity {
    char character;
    std::string_view name;  // the text after "&"
};

// In the order in which the decoder tries them.
constexpr std::array<Entity, 5> kEntities{{
    {'<', "lt;"},
    {'>', "gt;"},
    {'&', "amp;"},
    {'\'', "apos;"},
    {'"', "quot;"},
}};

// Per byte: the entity name that replaces it, empty for bytes written as they are.
constexpr std::array<std::string_view, 256> makeEncodeTable() {
    std::array<std::string_view, 256> table{};
    for (const Entity& entity : kEntities) {
        table[static_cast<unsigned char>(entity.character)] = entity.name;
    }
    return table;
}

constexpr auto kEncode = makeEncodeTable();

}  // namespace

namespace detail {

std::size_t encodedEntitiesSize(std::string_view text) {
    std::size_t size = text.size();
    for (char c : text) {
        // Each special character grows by the length of its name: "<" becomes "&lt;", which is 1 +
        // 3 = 4 bytes.
        size += kEncode[static_cast<unsigned char>(c)].size();  // "&" replaces the character itself
    }
    return size;
}

char* writeEncodedEntities(char* first, std::string_view text) {
    for (char c : text) {
        const std::string_view name = kEncode[static_cast<unsigned char>(c)];
        if (name.empty()) {
            *first++ = c;
            continue;
        }
        *first++ = '&';
        std::memcpy(first, name.data(), name.size());
        first += name.size();
    }
    return first;
}

}  // namespace detail

void appendEncodedEntities(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    // The resize must match exactly what writeEncodedEntities writes, so both use the same table.
    out.resize(start + detail::encodedEntitiesSize(text));
    detail::writeEncodedEntities(out.data() + start, text);
}

void appendDecodedEntities(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            return;
        }
        out.append(text.substr(pos, amp - pos));
        const std::string_view rest = text.substr(amp + 1);
        // pos moves past "&" even when no name matches, so an unknown reference such as "&copy;"
        // is copied unchanged.
        pos = amp + 1;
        char decoded = '&';
        for (const Entity& entity : kEntities) {
            if (rest.starts_with(entity.name)) {
                decoded = entity.character;
                // Decoding is a single pass: "&amp;lt;" gives "&lt;", because scanning resumes
                // after the consumed name.
                pos += entity.name.size();
                break;
            }
        }
        out += decoded;
    }
}

std::string encodeEntities(std::string_view text) {
    std::string out;
    // Reserves only the input length; appendEncodedEntities resizes to the exact encoded size
    // anyway.
    out.reserve(text.size());
    appendEncodedEntities(out, text);
    return out;
}

std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendDecodedEntities(out, text);
    return out;
}

}  // namespace KvtXmlRpc
