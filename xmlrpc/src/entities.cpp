#include <array>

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

const Entity* entityFor(char c) {
    for (const Entity& entity : kEntities) {
        if (entity.character == c) {
            return &entity;
        }
    }
    return nullptr;
}

bool needsEntity(char c) {
    return c == '<' || c == '>' || c == '&' || c == '\'' || c == '"';
}

}  // namespace

void appendEncodedEntities(std::string& out, std::string_view text) {
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!needsEntity(text[i])) {
            continue;
        }
        out.append(text.substr(plainStart, i - plainStart));
        out += '&';
        out.append(entityFor(text[i])->name);
        plainStart = i + 1;
    }
    out.append(text.substr(plainStart));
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
        pos = amp + 1;
        char decoded = '&';
        for (const Entity& entity : kEntities) {
            if (rest.starts_with(entity.name)) {
                decoded = entity.character;
                pos += entity.name.size();
                break;
            }
        }
        out += decoded;
    }
}

std::string encodeEntities(std::string_view text) {
    std::string out;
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
