// Reads a text the way the C library's formatted input reads it, one format
// piece at a time, so that the version text is understood exactly as the
// devices' firmware writes it: numbers skip leading white space and take an
// optional sign, a blank matches any run of white space (also none), other
// characters must match exactly, a word is a run of non-white characters.
// Never reads past the end of the text.
#ifndef FIXTOOL_TEXT_SCANNER_H
#define FIXTOOL_TEXT_SCANNER_H

#include <cstdint>
#include <string>
#include <string_view>

namespace fixtool {

class TextScanner {
  public:
    explicit TextScanner(std::string_view text) : rest_(text) {}

    // "%d": a decimal number, saturated to the 32-bit range. Assigns only
    // when digits were found.
    bool integer(std::int32_t& value);
    // "%s": a word of at least one character.
    bool word(std::string& value);
    // A plain format character.
    bool literal(char expected);
    // A blank in the format.
    TextScanner& blanks();

  private:
    std::string_view rest_;
};

}  // namespace fixtool

#endif
