// Searching inside one text without rescanning it: the reader looks for the
// same closing tags again and again, often from offsets it has passed before.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace KvtXmlRpc::detail {

// White space as the C library's isspace sees it in the "C" locale.
inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::size_t skipSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isSpace(text[pos])) {
        ++pos;
    }
    return pos;
}

class TextScanner {
  public:
    // Indexed scanners remember every occurrence of the needles they were
    // asked for, so each byte is searched at most once per needle and a later
    // search from an earlier offset costs a binary search. Plain scanners
    // just search, which is cheaper for a single look-up.
    enum class Mode { Plain, Indexed };

    explicit TextScanner(std::string_view text, Mode mode = Mode::Plain) noexcept
        : m_text(text), m_indexed(mode == Mode::Indexed) {}

    std::string_view text() const noexcept { return m_text; }

    // First occurrence of needle at or after from, or npos.
    std::size_t find(std::string_view needle, std::size_t from);

  private:
    struct NeedleIndex {
        std::string_view needle;
        std::vector<std::size_t> hits;  // every occurrence that starts before scannedTo
        std::size_t scannedTo = 0;
        bool exhausted = false;  // hits holds every occurrence in the text
    };

    NeedleIndex* indexFor(std::string_view needle);

    std::string_view m_text;
    bool m_indexed;
    std::array<NeedleIndex, 6> m_indexes{};
    std::size_t m_indexesUsed = 0;
};

}  // namespace KvtXmlRpc::detail
