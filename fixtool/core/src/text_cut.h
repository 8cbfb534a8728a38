// Texts taken from fixed fields and list cells.
#ifndef FIXTOOL_SRC_TEXT_CUT_H
#define FIXTOOL_SRC_TEXT_CUT_H

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace fixtool {

// The text of a field of `size` bytes, up to its first zero byte.
inline std::string fixedFieldText(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

inline std::string cutAtFirstBlank(std::string text) {
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos) {
        text.erase(blank);
    }
    return text;
}

// A cell text as read into a buffer of limit + 1 characters.
inline std::optional<std::string> limitedText(std::optional<std::string> text, std::size_t limit) {
    if (text && text->size() > limit) {
        text->resize(limit);
    }
    return text;
}

}  // namespace fixtool

#endif
