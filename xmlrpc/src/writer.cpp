// writeText: the text of a value, without white space inside it.
//
// Large values are written in two passes: the first adds up how long the text
// can be at most (tags, encoded strings and names exactly, numbers at their
// longest), the second writes into that room with a plain cursor. Appending
// piece by piece to a growing string spent most of its time in the calls
// that check and grow the string and copy each short tag.
#include "writer.h"

#include <bit>
#include <cstring>

#include "entities.h"
#include "kvt/xmlrpc/base64.h"
#include "kvt/xmlrpc/datetime.h"
#include "numbers.h"
#include "tag_table.h"

namespace KvtXmlRpc::detail {
namespace {

// A dateTime text: six numbers of at most 11 characters, "T", two ":", and
// ",%07d" of at most 12 characters.
constexpr std::size_t kMaxDateTimeText = 6 * 11 + 3 + 12;

template <bool Short>
constexpr const TagSet& kTags = Short ? kShortTags : kLongTags;

template <bool Short>
std::size_t sizeBound(const XmlRpcVariant& value) {
    if (!value.isSet()) {
        return 0;
    }
    const TagSet& tags = kTags<Short>;
    std::size_t size = tags.value.size() + tags.valueEnd.size();
    switch (value.typeOf()) {
        case XmlRpcVariant::TypeInvalid:
            return 0;
        case XmlRpcVariant::TypeBoolean:
            return size + tags.boolean.size() + 1 + tags.booleanEnd.size();
        case XmlRpcVariant::TypeInt:
            return size + tags.i4.size() + kMaxIntegerText + tags.i4End.size();
        case XmlRpcVariant::TypeI8:
            return size + tags.i8.size() + kMaxIntegerText + tags.i8End.size();
        case XmlRpcVariant::TypeDouble:
            return size + tags.dbl.size() + kMaxDoubleText + tags.dblEnd.size();
        case XmlRpcVariant::TypeString:
            return size + encodedEntitiesSize(value.asString());
        case XmlRpcVariant::TypeDateTime:
            return size + tags.dateTime.size() + kMaxDateTimeText + tags.dateTimeEnd.size();
        case XmlRpcVariant::TypeBase64:
            return size + tags.base64.size() + (value.asBinary().size() + 2) / 3 * 4 + tags.base64End.size();
        case XmlRpcVariant::TypeArray:
            size += tags.array.size() + tags.data.size() + tags.dataEnd.size() + tags.arrayEnd.size();
            for (const XmlRpcVariant& element : value.asArray()) {
                size += sizeBound<Short>(element);
            }
            return size;
        case XmlRpcVariant::TypeStruct:
            size += tags.structure.size() + tags.structureEnd.size();
            for (const auto& [name, member] : value.asStruct()) {
                size += tags.member.size() + tags.name.size() + encodedEntitiesSize(name) + tags.nameEnd.size() +
                        sizeBound<Short>(member) + tags.memberEnd.size();
            }
            return size;
    }
    return size;
}

// Copies a text of known length; with a tag of the constant tables the
// length is a constant and the copy a few moves.
inline char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

template <bool Short>
char* write(char* at, const XmlRpcVariant& value) {
    if (!value.isSet()) {
        return at;  // an invalid value has no text
    }
    const TagSet& tags = kTags<Short>;
    at = put(at, tags.value);
    switch (value.typeOf()) {
        case XmlRpcVariant::TypeInvalid:
            break;
        case XmlRpcVariant::TypeBoolean:
            at = put(at, tags.boolean);
            *at++ = value.asBool() ? '1' : '0';
            at = put(at, tags.booleanEnd);
            break;
        case XmlRpcVariant::TypeInt:
            at = put(at, tags.i4);
            at = writeInteger(at, value.asInt());
            at = put(at, tags.i4End);
            break;
        case XmlRpcVariant::TypeI8:
            at = put(at, tags.i8);
            at = writeInteger(at, value.asI8());
            at = put(at, tags.i8End);
            break;
        case XmlRpcVariant::TypeDouble:
            at = put(at, tags.dbl);
            at = writeDouble(at, value.asDouble());
            at = put(at, tags.dblEnd);
            break;
        case XmlRpcVariant::TypeString:
            at = writeEncodedEntities(at, value.asString());
            break;
        case XmlRpcVariant::TypeDateTime: {
            at = put(at, tags.dateTime);
            std::string text;
            appendDateTimeText(text, value.asDateTime());
            at = put(at, text);
            at = put(at, tags.dateTimeEnd);
            break;
        }
        case XmlRpcVariant::TypeBase64:
            at = put(at, tags.base64);
            at = put(at, base64Encode(value.asBinary()));
            at = put(at, tags.base64End);
            break;
        case XmlRpcVariant::TypeArray:
            at = put(at, tags.array);
            at = put(at, tags.data);
            for (const XmlRpcVariant& element : value.asArray()) {
                at = write<Short>(at, element);
            }
            at = put(at, tags.dataEnd);
            at = put(at, tags.arrayEnd);
            break;
        case XmlRpcVariant::TypeStruct:
            at = put(at, tags.structure);
            for (const auto& [name, member] : value.asStruct()) {
                at = put(at, tags.member);
                at = put(at, tags.name);
                at = writeEncodedEntities(at, name);
                at = put(at, tags.nameEnd);
                at = write<Short>(at, member);
                at = put(at, tags.memberEnd);
            }
            at = put(at, tags.structureEnd);
            break;
    }
    return put(at, tags.valueEnd);
}

template <bool Short>
void appendText(std::string& out, const XmlRpcVariant& value) {
    const std::size_t start = out.size();
    const std::size_t bound = start + sizeBound<Short>(value);
    if (bound > out.capacity()) {
        // Grown to a power of two, as the string would have grown step by
        // step: a buffer of exactly the size made the allocator hand memory
        // back to the system after each large text and fault it in again.
        out.reserve(std::bit_ceil(bound));
    }
    out.resize(bound);
    char* const end = write<Short>(out.data() + start, value);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

void appendValueText(std::string& out, const XmlRpcVariant& value, bool shortForm) {
    if (shortForm) {
        appendText<true>(out, value);
    } else {
        appendText<false>(out, value);
    }
}

}  // namespace KvtXmlRpc::detail
