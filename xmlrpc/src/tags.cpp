/*
 * Finds tags in a text by byte offset, and each routine moves the offset only when it succeeds.
 * The detail versions work on a TextScanner so that the value reader can reuse its needle indexes.
 * The public wrappers make a plain scanner for each call and keep their own order of arguments.
 * The public readTaggedText builds the closing tag from the opening one.
 */
#include "kvt/xmlrpc/tags.h"

#include <string>

#include "tag_scan.h"

namespace KvtXmlRpc {
namespace detail {

// Looks for the tag anywhere from offset onward, skipping any text before it, and leaves offset
// just past the tag.
bool skipPastTag(TextScanner& scanner, std::string_view tag, std::size_t& offset) {
    const std::size_t found = scanner.find(tag, offset);
    if (found == std::string_view::npos) {
        return false;
    }
    offset = found + tag.size();
    return true;
}

// Matches only at the first position after white space. With selfClosing, "<data>" loses its ">",
// so "<data />" matches and offset ends just after "/>".
bool nextTagMatches(std::string_view text, std::string_view tag, std::size_t& offset, bool selfClosing) {
    if (offset > text.size() || tag.empty()) {
        return false;
    }
    std::size_t pos = skipSpace(text, offset);
    if (!selfClosing) {
        if (!text.substr(pos).starts_with(tag)) {
            return false;
        }
        offset = pos + tag.size();
        return true;
    }
    std::string_view head = tag;
    if (head.ends_with('>')) {
        head.remove_suffix(1);
    }
    if (!text.substr(pos).starts_with(head)) {
        return false;
    }
    pos = skipSpace(text, pos + head.size());
    if (!text.substr(pos).starts_with("/>")) {
        return false;
    }
    offset = pos + 2;
    return true;
}

// Returns the tag text including "<" and ">". Without a closing ">", it returns the rest of the
// text and offset moves to the end. When the next character that is not white space is not "<", it
// returns an empty view and leaves offset as it was.
std::string_view readNextTag(std::string_view text, std::size_t& offset) {
    if (offset > text.size()) {
        return {};
    }
    const std::size_t open = skipSpace(text, offset);
    if (open >= text.size() || text[open] != '<') {
        return {};
    }
    const std::size_t close = text.find('>', open);
    const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
    offset = end;
    return text.substr(open, end - open);
}

// When either tag is missing, it returns an empty view and leaves offset unchanged. Empty content
// also gives an empty view, but then offset does move past the closing tag.
std::string_view readTaggedText(TextScanner& scanner, std::string_view tag, std::string_view closeTag,
                                std::size_t& offset) {
    const std::size_t open = scanner.find(tag, offset);
    if (open == std::string_view::npos) {
        return {};
    }
    const std::size_t start = open + tag.size();
    const std::size_t close = scanner.find(closeTag, start);
    if (close == std::string_view::npos) {
        return {};
    }
    offset = close + closeTag.size();
    return scanner.text().substr(start, close - start);
}

}  // namespace detail

bool skipPastTag(std::string_view tag, std::string_view text, std::size_t& offset) {
    detail::TextScanner scanner(text);
    return detail::skipPastTag(scanner, tag, offset);
}

bool nextTagMatches(std::string_view tag, std::string_view text, std::size_t& offset, bool selfClosing) {
    return detail::nextTagMatches(text, tag, offset, selfClosing);
}

std::string_view readNextTag(std::string_view text, std::size_t& offset) {
    return detail::readNextTag(text, offset);
}

std::string_view readTaggedText(std::string_view tag, std::string_view text, std::size_t& offset) {
    if (tag.empty()) {
        return {};
    }
    // For example, "<name>" gives "</name>".
    const std::string closeTag = "</" + std::string(tag.starts_with('<') ? tag.substr(1) : tag);
    detail::TextScanner scanner(text);
    return detail::readTaggedText(scanner, tag, closeTag, offset);
}

}  // namespace KvtXmlRpc
