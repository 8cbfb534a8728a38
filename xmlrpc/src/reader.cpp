// readText: one value from text, by byte offsets and the tag routines.
#include "reader.h"

#include <limits>
#include <utility>

#include "kvt/xmlrpc/base64.h"
#include "kvt/xmlrpc/tags.h"
#include "numbers.h"
#include "tag_scan.h"
#include "tag_table.h"

namespace KvtXmlRpc::detail {
namespace {

class ValueReader {
  public:
    explicit ValueReader(std::string_view text) : m_scanner(text, TextScanner::Mode::Indexed) {}

    // Reads the value at offset into out (which must be invalid); depth is
    // the nesting level of this value, 1 for the outermost.
    bool read(std::size_t& offset, XmlRpcVariant& out, int depth);

  private:
    bool readContent(const TagSet& tags, std::size_t& pos, XmlRpcVariant& out, int depth);
    bool readBoolean(std::size_t& pos, XmlRpcVariant& out);
    bool readInt(std::size_t& pos, XmlRpcVariant& out);
    bool readI8(std::size_t& pos, XmlRpcVariant& out);
    bool readDouble(std::size_t& pos, XmlRpcVariant& out);
    bool readString(std::size_t& pos, XmlRpcVariant& out);
    bool readDateTime(std::size_t& pos, XmlRpcVariant& out);
    bool readBase64(std::size_t& pos, XmlRpcVariant& out);
    bool readArray(const TagSet& tags, std::size_t& pos, XmlRpcVariant& out, int depth);
    bool readStruct(const TagSet& tags, std::size_t& pos, XmlRpcVariant& out, int depth);
    // The text from pos up to the next "<"; false when there is none.
    bool textUpToTag(std::size_t& pos, std::string_view& out) const;

    std::string_view text() const { return m_scanner.text(); }

    TextScanner m_scanner;
    bool m_tooDeep = false;  // the nesting limit was hit somewhere
};

bool ValueReader::read(std::size_t& offset, XmlRpcVariant& out, int depth) {
    if (depth > kMaxValueNesting) {
        m_tooDeep = true;
        return false;
    }
    std::size_t pos = offset;
    bool shortForm = false;
    if (!nextTagMatches(text(), kLongTags.value, pos, false)) {
        pos = offset;
        if (!nextTagMatches(text(), kShortTags.value, pos, false)) {
            return false;
        }
        shortForm = true;
    }
    // All other tags of this value are looked for in the form of its value
    // tag; nested values choose their own form.
    const TagSet& tags = tagSet(shortForm);
    if (!readContent(tags, pos, out, depth) || !skipPastTag(m_scanner, tags.valueEnd, pos)) {
        out = XmlRpcVariant();
        return false;
    }
    out.setShortTags(shortForm);
    offset = pos;
    return true;
}

bool ValueReader::readContent(const TagSet& tags, std::size_t& pos, XmlRpcVariant& out, int depth) {
    const std::size_t afterValueTag = pos;
    const std::string_view tag = readNextTag(text(), pos);
    if (tag.empty() || tag == tags.string) {
        return readString(pos, out);
    }
    if (tag == tags.i4 || tag == tags.integer) {
        return readInt(pos, out);
    }
    if (tag == tags.dbl) {
        return readDouble(pos, out);
    }
    if (tag == tags.boolean) {
        return readBoolean(pos, out);
    }
    if (tag == tags.i8) {
        return readI8(pos, out);
    }
    if (tag == tags.array) {
        return readArray(tags, pos, out, depth);
    }
    if (tag == tags.structure) {
        return readStruct(tags, pos, out, depth);
    }
    if (tag == tags.dateTime) {
        return readDateTime(pos, out);
    }
    if (tag == tags.base64) {
        return readBase64(pos, out);
    }
    if (tag == tags.valueEnd) {
        // An empty value is a string: empty, or the white space before the
        // closing tag, which is found again afterwards.
        pos = afterValueTag;
        return readString(pos, out);
    }
    return false;
}

bool ValueReader::readBoolean(std::size_t& pos, XmlRpcVariant& out) {
    std::int64_t number = 0;
    if (!parseInteger(text(), pos, number) || (number != 0 && number != 1)) {
        return false;
    }
    out.asBool() = number == 1;
    return true;
}

bool ValueReader::readInt(std::size_t& pos, XmlRpcVariant& out) {
    std::int64_t number = 0;
    if (!parseInteger(text(), pos, number)) {
        return false;
    }
    // A 32-bit conversion: beyond the range the nearest limit.
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    out.asInt() = static_cast<std::int32_t>(number < kMin ? kMin : number > kMax ? kMax : number);
    return true;
}

bool ValueReader::readI8(std::size_t& pos, XmlRpcVariant& out) {
    std::int64_t number = 0;
    if (!parseInteger(text(), pos, number)) {
        return false;
    }
    out.asI8() = number;
    return true;
}

bool ValueReader::readDouble(std::size_t& pos, XmlRpcVariant& out) {
    double number = 0.0;
    if (!parseDouble(text(), pos, number)) {
        return false;
    }
    out.asDouble() = number;
    return true;
}

bool ValueReader::textUpToTag(std::size_t& pos, std::string_view& out) const {
    const std::size_t end = text().find('<', pos);
    if (end == std::string_view::npos) {
        return false;
    }
    out = text().substr(pos, end - pos);
    pos = end;
    return true;
}

bool ValueReader::readString(std::size_t& pos, XmlRpcVariant& out) {
    std::string_view raw;
    if (!textUpToTag(pos, raw)) {
        return false;
    }
    std::string& target = out.asString();
    target.reserve(raw.size());
    appendDecodedEntities(target, raw);
    return true;
}

bool ValueReader::readDateTime(std::size_t& pos, XmlRpcVariant& out) {
    std::string_view raw;
    XmlRpcDateTime value;
    if (!textUpToTag(pos, raw) || !parseDateTimeText(raw, value)) {
        return false;
    }
    out.asDateTime() = value;
    return true;
}

bool ValueReader::readBase64(std::size_t& pos, XmlRpcVariant& out) {
    std::string_view raw;
    if (!textUpToTag(pos, raw)) {
        return false;
    }
    out.asBinary() = base64Decode(raw);
    return true;
}

bool ValueReader::readArray(const TagSet& tags, std::size_t& pos, XmlRpcVariant& out, int depth) {
    std::size_t p = pos;
    if (nextTagMatches(text(), tags.data, p, true)) {
        out.asArray();
        pos = p;
        return true;
    }
    if (!nextTagMatches(text(), tags.data, p, false)) {
        return false;
    }
    XmlRpcVariant::ValueArray& elements = out.asArray();
    for (;;) {
        elements.emplace_back();
        if (!read(p, elements.back(), depth + 1)) {
            elements.pop_back();
            if (m_tooDeep) {
                return false;  // too deep is no end of the elements: the whole read fails
            }
            break;
        }
    }
    std::size_t q = p;
    if (nextTagMatches(text(), tags.dataEnd, q, false)) {
        p = q;
    }
    pos = p;
    return true;
}

bool ValueReader::readStruct(const TagSet& tags, std::size_t& pos, XmlRpcVariant& out, int depth) {
    XmlRpcVariant::ValueStruct& members = out.asStruct();
    std::size_t p = pos;
    while (nextTagMatches(text(), tags.member, p, false)) {
        // Names are written entity-encoded, so they are read decoded.
        std::string name = decodeEntities(readTaggedText(m_scanner, tags.name, tags.nameEnd, p));
        auto [slot, inserted] = members.try_emplace(std::move(name));
        // On a repeated name the first member stays; the repeat is read and dropped.
        XmlRpcVariant repeated;
        if (!read(p, inserted ? slot->second : repeated, depth + 1)) {
            return false;
        }
        std::size_t q = p;
        if (nextTagMatches(text(), tags.memberEnd, q, false)) {
            p = q;
        }
    }
    pos = p;
    return true;
}

}  // namespace

bool readValueText(std::string_view text, std::size_t& offset, XmlRpcVariant& out) {
    out = XmlRpcVariant();
    if (offset > text.size()) {
        return false;
    }
    ValueReader reader(text);
    return reader.read(offset, out, 1);
}

}  // namespace KvtXmlRpc::detail
