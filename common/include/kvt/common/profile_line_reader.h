// The line reader of the profile text: splits a text into trimmed lines.
#ifndef KVT_COMMON_PROFILE_LINE_READER_H
#define KVT_COMMON_PROFILE_LINE_READER_H

#include <cstddef>
#include <string_view>

namespace kvt {

// White space as the profile text knows it (the C locale's isspace set).
inline constexpr std::string_view kProfileWhiteSpace = " \t\n\v\f\r";

std::string_view trimProfileWhiteSpace(std::string_view text) noexcept;
std::string_view trimProfileWhiteSpaceRight(std::string_view text) noexcept;
bool startsWithProfileWhiteSpace(std::string_view text) noexcept;

// Reads a text line by line up to each line feed. A line holds at most
// kMaxLineLength characters: a longer one is split there and its rest comes as
// the next line(s), exactly as a fixed 2048-byte line buffer reads it. Every
// line is trimmed of leading and trailing white space, which also drops the
// carriage return of a CR LF line end. Linear in the length of the text.
class ProfileLineReader {
  public:
    static constexpr std::size_t kMaxLineLength = 2047;

    explicit ProfileLineReader(std::string_view text) noexcept : rest_(text) {}

    // Gives the next trimmed line (which may be empty); false once the text is
    // used up. A last piece without a line feed is a line too.
    bool next(std::string_view& line) noexcept;

  private:
    std::string_view rest_;
};

}  // namespace kvt

#endif
