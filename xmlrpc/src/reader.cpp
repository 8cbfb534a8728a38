// readText: one value from text, by byte offsets and the tag routines.
//
// The reading rules may read the same stretch of text more than once: when a
// value fails somewhere inside an array element, the array ends there, the
// value around it closes at the next closing value tag (which may lie inside
// the failed element) and reading goes on from that point. Followed literally,
// nested failures of this kind read the same values again and again, so that
// a few kilobytes can take hours. Every read of a value depends on nothing but
// its offset, so the reader reads in two steps:
//   1. find what every read gives (kept once per offset, together with the
//      element and member chains that follow from it), without building values;
//   2. build the value of the outermost read from what step 1 kept.
// Step 1 looks at each offset once and step 2 builds only the values of the
// result, so the time is linear in the length of the text.
#include "reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kvt/xmlrpc/base64.h"
#include "kvt/xmlrpc/tags.h"
#include "numbers.h"
#include "tag_scan.h"
#include "tag_table.h"

namespace KvtXmlRpc::detail {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// What reading a value at one offset gives. Kept small: a text holds about
// as many of these as values.
struct ReadResult {
    std::size_t start = 0;  // the offset the read started at
    std::size_t end = 0;    // on success: just past the closing value tag
    // The walk through the elements that follow from here (this one included)
    // ends at chainEnd; chainHeight is the greatest height on the way.
    std::size_t chainEnd = 0;
    union {
        struct {
            std::size_t start;
            std::size_t size;
        } text;                // string, dateTime, base64: the raw text of the content
        std::int64_t integer;  // boolean, int, i8
        double number;         // double
        std::uint32_t first;   // array: the read of the first element; struct: the first member
    } content{.text = {0, 0}};
    std::uint32_t next = kNone;  // the read at end, once an array walked on from this one
    // Levels of values this read looked into, itself included; the nesting
    // limit applies to it wherever the read happens.
    std::int32_t height = 1;
    std::int32_t chainHeight = 0;
    XmlRpcVariant::Type type = XmlRpcVariant::TypeInvalid;
    bool ok = false;
    bool shortForm = false;
    bool chainKnown = false;
};

// One step of the member loop of a struct: the member that starts at an
// offset, or the end of the struct there.
struct MemberStep {
    // With a member its name's raw text, else start is the offset at which the struct ends.
    std::size_t start = 0;
    std::size_t nameSize = 0;
    std::size_t chainEnd = 0;  // the walk through this and the following members
    std::uint32_t value = kNone;  // the read of the member's value
    std::uint32_t next = kNone;   // the step after this member, once walked
    std::int32_t chainHeight = 0;
    bool present = false;  // a member tag follows
    bool chainKnown = false;
    bool chainOk = false;
};

// The reads and steps already made, by offset and kind. Reads of well-formed
// text come in rising order of offset, so those are kept in a sorted list
// that needs no hashing; the few that come later for an earlier offset go to
// a hash table.
class OffsetMemo {
  public:
    static std::uint64_t key(std::size_t offset, unsigned kind) { return (std::uint64_t{offset} << 3) | kind; }

    std::uint32_t find(std::uint64_t key) const {
        if (m_ordered.empty() || key > m_ordered.back().first) {
            return kNone;
        }
        const auto at = std::lower_bound(m_ordered.begin(), m_ordered.end(), key,
                                         [](const auto& entry, std::uint64_t k) { return entry.first < k; });
        if (at != m_ordered.end() && at->first == key) {
            return at->second;
        }
        if (m_rest.empty()) {
            return kNone;
        }
        const auto found = m_rest.find(key);
        return found == m_rest.end() ? kNone : found->second;
    }

    void reserve(std::size_t count) { m_ordered.reserve(count); }

    void insert(std::uint64_t key, std::uint32_t index) {
        if (m_ordered.empty() || key > m_ordered.back().first) {
            m_ordered.emplace_back(key, index);
        } else {
            m_rest.emplace(key, index);
        }
    }

  private:
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_ordered;
    std::unordered_map<std::uint64_t, std::uint32_t> m_rest;
};

// Kinds of OffsetMemo keys.
enum : unsigned {
    kReadKind = 0,
    kFirstMemberKind = 1,  // + 1 for the short form
    kNextMemberKind = 3,   // + 1 for the short form
};

// Somewhere a value lies deeper than kMaxValueNesting: the whole read fails.
struct TooDeep {};

class ValueReader {
  public:
    explicit ValueReader(std::string_view text) : m_scanner(text, TextScanner::Mode::Indexed) {
        // Every read and member step starts at its own offset just past a ">",
        // so there are hardly ever more than ">" characters: room for that many
        // up front spares the copies of growing (memory not used is not touched).
        const auto tagEnds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '>')) + 1;
        m_reads.reserve(tagEnds);
        m_steps.reserve(tagEnds / 2);
        m_memo.reserve(tagEnds);
    }

    // Step 1 for the outermost value; false when it does not read.
    bool find(std::size_t offset) {
        try {
            m_root = readAt(offset, 1);
        } catch (const TooDeep&) {
            return false;
        }
        return m_reads[m_root].ok;
    }
    std::size_t end() const { return m_reads[m_root].end; }

    // Step 2.
    void build(XmlRpcVariant& out) const { build(m_root, out); }

  private:
    std::string_view text() const { return m_scanner.text(); }

    void checkDepth(int depth, std::int32_t height) const {
        if (depth + height - 1 > kMaxValueNesting) {
            throw TooDeep{};
        }
    }

    std::uint32_t readAt(std::size_t offset, int depth);
    void readValue(std::uint32_t index, int depth);
    bool readContent(std::uint32_t index, const TagSet& tags, std::size_t& pos, int depth);
    bool readArray(std::uint32_t index, const TagSet& tags, std::size_t& pos, int depth);
    bool readStruct(std::uint32_t index, const TagSet& tags, std::size_t& pos, int depth);
    // The text from pos up to the next "<", kept as the read's text; false when there is none.
    bool keepTextUpToTag(std::uint32_t index, std::size_t& pos);

    // Walks the elements from the read first on, each read at depth; returns
    // where the elements end.
    std::size_t walkElements(std::uint32_t first, int depth);
    std::uint32_t memberStepAt(std::size_t offset, bool firstMember, bool shortForm, int depth);
    // Walks the members from step first on, their values read at depth;
    // false when a member's value does not read, else pos is where they end.
    bool walkMembers(std::uint32_t first, bool shortForm, int depth, std::size_t& pos);

    void build(std::uint32_t index, XmlRpcVariant& out) const;

    TextScanner m_scanner;
    std::vector<ReadResult> m_reads;
    std::vector<MemberStep> m_steps;
    OffsetMemo m_memo;
    std::vector<std::uint32_t> m_path;  // the walks in progress, innermost on top
    std::uint32_t m_root = kNone;
};

std::uint32_t ValueReader::readAt(std::size_t offset, int depth) {
    const std::uint64_t key = OffsetMemo::key(offset, kReadKind);
    std::uint32_t index = m_memo.find(key);
    if (index != kNone) {
        checkDepth(depth, m_reads[index].height);
        return index;
    }
    checkDepth(depth, 1);
    index = static_cast<std::uint32_t>(m_reads.size());
    m_reads.emplace_back().start = offset;
    m_memo.insert(key, index);
    readValue(index, depth);
    return index;
}

void ValueReader::readValue(std::uint32_t index, int depth) {
    const std::size_t offset = m_reads[index].start;
    std::size_t pos = offset;
    bool shortForm = false;
    if (!nextTagMatches(text(), kLongTags.value, pos, false)) {
        pos = offset;
        if (!nextTagMatches(text(), kShortTags.value, pos, false)) {
            return;
        }
        shortForm = true;
    }
    // All other tags of this value are looked for in the form of its value
    // tag; nested values choose their own form.
    const TagSet& tags = tagSet(shortForm);
    if (!readContent(index, tags, pos, depth) || !skipPastTag(m_scanner, tags.valueEnd, pos)) {
        return;
    }
    ReadResult& read = m_reads[index];
    read.ok = true;
    read.shortForm = shortForm;
    read.end = pos;
}

bool ValueReader::readContent(std::uint32_t index, const TagSet& tags, std::size_t& pos, int depth) {
    const std::size_t afterValueTag = pos;
    const std::string_view tag = readNextTag(text(), pos);
    ReadResult& read = m_reads[index];
    if (tag.empty() || tag == tags.string) {
        read.type = XmlRpcVariant::TypeString;
        return keepTextUpToTag(index, pos);
    }
    if (tag == tags.i4 || tag == tags.integer) {
        read.type = XmlRpcVariant::TypeInt;
        return parseInteger(text(), pos, read.content.integer);
    }
    if (tag == tags.dbl) {
        read.type = XmlRpcVariant::TypeDouble;
        return parseDouble(text(), pos, read.content.number);
    }
    if (tag == tags.boolean) {
        read.type = XmlRpcVariant::TypeBoolean;
        return parseInteger(text(), pos, read.content.integer) && (read.content.integer == 0 || read.content.integer == 1);
    }
    if (tag == tags.i8) {
        read.type = XmlRpcVariant::TypeI8;
        return parseInteger(text(), pos, read.content.integer);
    }
    if (tag == tags.array) {
        read.type = XmlRpcVariant::TypeArray;
        return readArray(index, tags, pos, depth);
    }
    if (tag == tags.structure) {
        read.type = XmlRpcVariant::TypeStruct;
        return readStruct(index, tags, pos, depth);
    }
    if (tag == tags.dateTime) {
        read.type = XmlRpcVariant::TypeDateTime;
        XmlRpcDateTime unused;
        return keepTextUpToTag(index, pos) &&
               parseDateTimeText(text().substr(read.content.text.start, read.content.text.size), unused);
    }
    if (tag == tags.base64) {
        read.type = XmlRpcVariant::TypeBase64;
        return keepTextUpToTag(index, pos);
    }
    if (tag == tags.valueEnd) {
        // An empty value is a string: empty, or the white space before the
        // closing tag, which is found again afterwards.
        pos = afterValueTag;
        read.type = XmlRpcVariant::TypeString;
        return keepTextUpToTag(index, pos);
    }
    return false;
}

bool ValueReader::keepTextUpToTag(std::uint32_t index, std::size_t& pos) {
    const std::size_t end = text().find('<', pos);
    if (end == std::string_view::npos) {
        return false;
    }
    m_reads[index].content.text = {pos, end - pos};
    pos = end;
    return true;
}

bool ValueReader::readArray(std::uint32_t index, const TagSet& tags, std::size_t& pos, int depth) {
    std::size_t p = pos;
    if (nextTagMatches(text(), tags.data, p, true)) {
        m_reads[index].content.first = kNone;  // no elements
        pos = p;
        return true;
    }
    if (!nextTagMatches(text(), tags.data, p, false)) {
        return false;
    }
    const std::uint32_t first = readAt(p, depth + 1);
    m_reads[index].content.first = first;
    p = walkElements(first, depth + 1);
    m_reads[index].height = std::max(m_reads[index].height, 1 + m_reads[first].chainHeight);
    std::size_t q = p;
    if (nextTagMatches(text(), tags.dataEnd, q, false)) {
        p = q;
    }
    pos = p;
    return true;
}

std::size_t ValueReader::walkElements(std::uint32_t first, int depth) {
    // Elements are read one after another until a read fails; where an
    // earlier walk went on from an element, its result is taken as it is.
    const std::size_t base = m_path.size();
    std::uint32_t at = first;
    std::size_t end = 0;
    std::int32_t height = 0;
    for (;;) {
        const ReadResult& read = m_reads[at];
        if (read.chainKnown) {
            checkDepth(depth, read.chainHeight);
            end = read.chainEnd;
            height = read.chainHeight;
            break;
        }
        m_path.push_back(at);
        if (!read.ok) {
            end = read.start;
            break;
        }
        const std::uint32_t next = readAt(read.end, depth);
        m_reads[at].next = next;
        at = next;
    }
    for (std::size_t i = m_path.size(); i-- > base;) {
        ReadResult& read = m_reads[m_path[i]];
        height = std::max(height, read.height);
        read.chainKnown = true;
        read.chainEnd = end;
        read.chainHeight = height;
    }
    m_path.resize(base);
    return end;
}

bool ValueReader::readStruct(std::uint32_t index, const TagSet& tags, std::size_t& pos, int depth) {
    const bool shortForm = &tags == &kShortTags;
    const std::uint32_t first = memberStepAt(pos, true, shortForm, depth + 1);
    m_reads[index].content.first = first;
    const bool ok = walkMembers(first, shortForm, depth + 1, pos);
    m_reads[index].height = std::max(m_reads[index].height, 1 + m_steps[first].chainHeight);
    return ok;
}

std::uint32_t ValueReader::memberStepAt(std::size_t offset, bool firstMember, bool shortForm, int depth) {
    const unsigned kind = (firstMember ? kFirstMemberKind : kNextMemberKind) + (shortForm ? 1 : 0);
    const std::uint64_t key = OffsetMemo::key(offset, kind);
    std::uint32_t index = m_memo.find(key);
    if (index != kNone) {
        return index;
    }
    index = static_cast<std::uint32_t>(m_steps.size());
    m_steps.emplace_back();
    m_memo.insert(key, index);

    const TagSet& tags = tagSet(shortForm);
    std::size_t p = offset;
    if (!firstMember) {
        // The closing member tag after a member's value is optional.
        std::size_t q = p;
        if (nextTagMatches(text(), tags.memberEnd, q, false)) {
            p = q;
        }
    }
    if (!nextTagMatches(text(), tags.member, p, false)) {
        m_steps[index].start = p;
        return index;
    }
    const std::string_view name = readTaggedText(m_scanner, tags.name, tags.nameEnd, p);
    const std::uint32_t value = readAt(p, depth);
    MemberStep& step = m_steps[index];
    step.present = true;
    step.start = name.empty() ? 0 : static_cast<std::size_t>(name.data() - text().data());
    step.nameSize = name.size();
    step.value = value;
    return index;
}

bool ValueReader::walkMembers(std::uint32_t first, bool shortForm, int depth, std::size_t& pos) {
    // As walkElements, for the members of a struct: a member whose value does
    // not read makes the struct fail.
    const std::size_t base = m_path.size();
    std::uint32_t at = first;
    bool ok = true;
    std::size_t end = 0;
    std::int32_t height = 0;
    for (;;) {
        const MemberStep& step = m_steps[at];
        if (step.chainKnown) {
            checkDepth(depth, step.chainHeight);
            ok = step.chainOk;
            end = step.chainEnd;
            height = step.chainHeight;
            break;
        }
        m_path.push_back(at);
        if (!step.present) {
            end = step.start;
            break;
        }
        const ReadResult& value = m_reads[step.value];
        checkDepth(depth, value.height);
        if (!value.ok) {
            ok = false;
            break;
        }
        const std::uint32_t next = memberStepAt(value.end, false, shortForm, depth);
        m_steps[at].next = next;
        at = next;
    }
    for (std::size_t i = m_path.size(); i-- > base;) {
        MemberStep& step = m_steps[m_path[i]];
        if (step.present) {
            height = std::max(height, m_reads[step.value].height);
        }
        step.chainKnown = true;
        step.chainOk = ok;
        step.chainEnd = end;
        step.chainHeight = height;
    }
    m_path.resize(base);
    pos = end;
    return ok;
}

void ValueReader::build(std::uint32_t index, XmlRpcVariant& out) const {
    const ReadResult& read = m_reads[index];
    const auto raw = [&] { return text().substr(read.content.text.start, read.content.text.size); };
    switch (read.type) {
        case XmlRpcVariant::TypeInvalid:
            break;
        case XmlRpcVariant::TypeBoolean:
            out.asBool() = read.content.integer == 1;
            break;
        case XmlRpcVariant::TypeInt: {
            // A 32-bit conversion: beyond the range the nearest limit.
            constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
            constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
            const std::int64_t n = read.content.integer;
            out.asInt() = static_cast<std::int32_t>(n < kMin ? kMin : n > kMax ? kMax : n);
            break;
        }
        case XmlRpcVariant::TypeI8:
            out.asI8() = read.content.integer;
            break;
        case XmlRpcVariant::TypeDouble:
            out.asDouble() = read.content.number;
            break;
        case XmlRpcVariant::TypeString: {
            std::string& target = out.asString();
            target.reserve(raw().size());
            appendDecodedEntities(target, raw());
            break;
        }
        case XmlRpcVariant::TypeDateTime:
            parseDateTimeText(raw(), out.asDateTime());
            break;
        case XmlRpcVariant::TypeBase64:
            out.asBinary() = base64Decode(raw());
            break;
        case XmlRpcVariant::TypeArray: {
            XmlRpcVariant::ValueArray& elements = out.asArray();
            for (std::uint32_t at = read.content.first; at != kNone && m_reads[at].ok; at = m_reads[at].next) {
                build(at, elements.emplace_back());
            }
            break;
        }
        case XmlRpcVariant::TypeStruct: {
            XmlRpcVariant::ValueStruct& members = out.asStruct();
            for (std::uint32_t at = read.content.first; m_steps[at].present; at = m_steps[at].next) {
                const MemberStep& step = m_steps[at];
                // Names are written entity-encoded, so they are read decoded;
                // on a repeated name the first member stays.
                auto [slot, inserted] =
                    members.try_emplace(decodeEntities(text().substr(step.start, step.nameSize)));
                if (inserted) {
                    build(step.value, slot->second);
                }
            }
            break;
        }
    }
    out.setShortTags(read.shortForm);
}

}  // namespace

bool readValueText(std::string_view text, std::size_t& offset, XmlRpcVariant& out) {
    out = XmlRpcVariant();
    if (offset > text.size()) {
        return false;
    }
    ValueReader reader(text);
    if (!reader.find(offset)) {
        return false;
    }
    reader.build(out);
    offset = reader.end();
    return true;
}

}  // namespace KvtXmlRpc::detail
