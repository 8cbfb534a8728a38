#include "kvt/common/profile_line_reader.h"

namespace kvt {

std::string_view trimProfileWhiteSpaceRight(std::string_view text) noexcept {
    const std::size_t last = text.find_last_not_of(kProfileWhiteSpace);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view trimProfileWhiteSpace(std::string_view text) noexcept {
    const std::size_t first = text.find_first_not_of(kProfileWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return trimProfileWhiteSpaceRight(text.substr(first));
}

bool startsWithProfileWhiteSpace(std::string_view text) noexcept {
    return !text.empty() && kProfileWhiteSpace.find(text.front()) != std::string_view::npos;
}

bool ProfileLineReader::next(std::string_view& line) noexcept {
    if (rest_.empty()) {
        return false;
    }
    // Look for the line feed only within the first kMaxLineLength characters,
    // so that every character of the text is looked at a bounded number of times.
    const std::string_view window = rest_.substr(0, kMaxLineLength);
    const std::size_t feed = window.find('\n');
    if (feed != std::string_view::npos) {
        line = window.substr(0, feed);
        rest_.remove_prefix(feed + 1);
    } else {
        // No line feed in reach: the line is cut at the limit (or is the last
        // piece of the text). A line feed right behind the cut makes an empty
        // line next, as with a fixed line buffer.
        line = window;
        rest_.remove_prefix(window.size());
    }
    line = trimProfileWhiteSpace(line);
    return true;
}

}  // namespace kvt
