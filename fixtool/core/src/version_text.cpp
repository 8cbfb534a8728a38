#include <algorithm>
#include <array>
#include <limits>

#include "fixtool/version_info.h"
#include "text_scanner.h"

namespace fixtool {
namespace {

struct MonthName {
    std::string_view name;
    std::int32_t month;
};

// In the order in which they are tried; March twice, with and without the
// Latin-1 umlaut.
constexpr std::array<MonthName, 13> kMonthNames = {{
    {"Januar", 1},
    {"Februar", 2},
    {"M\xE4rz", 3},
    {"Marz", 3},
    {"April", 4},
    {"Mai", 5},
    {"Juni", 6},
    {"Juli", 7},
    {"August", 8},
    {"September", 9},
    {"Oktober", 10},
    {"November", 11},
    {"Dezember", 12},
}};

constexpr std::string_view kLongFormMark = "vom";
constexpr std::string_view kBetaMark = "Beta";
constexpr char kShortFormDateMark = '(';

// The month whose name holds the month word; 0 when none does.
std::int32_t monthOfWord(std::string_view word) {
    for (const MonthName& month : kMonthNames) {
        if (month.name.find(word) != std::string_view::npos) {
            return month.month;
        }
    }
    return 0;
}

// A two-digit year with its century: 80 to 99 are 19xx, the others 20xx.
std::int32_t withCentury(std::int32_t year) {
    const std::int64_t full = std::int64_t{year} + (year >= 80 ? 1900 : 2000);
    return static_cast<std::int32_t>(std::min<std::int64_t>(full, std::numeric_limits<std::int32_t>::max()));
}

// The numbers from the text's first decimal digit on, read with
// "%d.%d R%d SP%d" (long form) or "%d.%dR%d SP%d" (short form), and the beta
// flag. Fields stay 0 from the first one that does not match; false only when
// the text has no digit.
bool readVersionNumbers(std::string_view text, bool blankBeforeRelease, VersionInfo& version) {
    const std::size_t digit = text.find_first_of("0123456789");
    if (digit == std::string_view::npos) {
        return false;
    }
    version.beta = text.find(kBetaMark) != std::string_view::npos;
    TextScanner scanner(text.substr(digit));
    if (!scanner.integer(version.major) || !scanner.literal('.') || !scanner.integer(version.minor)) {
        return true;
    }
    if (blankBeforeRelease) {
        scanner.blanks();
    }
    if (!scanner.literal('R') || !scanner.integer(version.release)) {
        return true;
    }
    if (scanner.blanks().literal('S') && scanner.literal('P')) {
        scanner.integer(version.servicePack);
    }
    return true;
}

// "... 2.7 R2 SP3 ... vom 12.Okt '12"; `mark` is where "vom" stands.
bool parseLongForm(std::string_view text, std::size_t mark, VersionInfo& version) {
    if (!readVersionNumbers(text, true, version)) {
        return false;
    }
    // The date, "%d.%s '%d", follows "vom" and one more character (normally a blank).
    const std::size_t dateStart = mark + kLongFormMark.size() + 1;
    if (dateStart >= text.size()) {
        return false;
    }
    TextScanner date(text.substr(dateStart));
    std::string monthWord;
    if (date.integer(version.day) && date.literal('.') && date.word(monthWord) &&
        date.blanks().literal('\'')) {
        date.integer(version.year);
    }
    if (version.day <= 0) {
        return false;
    }
    version.month = monthOfWord(monthWord);
    if (version.month == 0) {
        return false;
    }
    if (version.year > 0 && !monthWord.empty()) {
        version.year = withCentury(version.year);
    }
    return true;
}

// "2.7R2 SP3 (12.10.2012)"
bool parseShortForm(std::string_view text, VersionInfo& version) {
    const std::size_t open = text.find(kShortFormDateMark);
    if (open == std::string_view::npos || !readVersionNumbers(text, false, version)) {
        return false;
    }
    // The date, "%d.%d.%d", taken as it stands.
    if (open + 1 >= text.size()) {
        return false;
    }
    TextScanner date(text.substr(open + 1));
    if (date.integer(version.day) && date.literal('.') && date.integer(version.month) && date.literal('.')) {
        date.integer(version.year);
    }
    return true;
}

}  // namespace

std::string versionTextFromDeviceWords(std::span<const std::uint16_t> words) {
    std::string text;
    for (const std::uint16_t word : words.first(std::min(words.size(), kVersionTextMaxLength))) {
        const char c = static_cast<char>(word & 0xFF);
        if (c == '\0') {
            break;
        }
        text.push_back(c);
    }
    return text;
}

bool parseVersionText(std::string_view text, VersionInfo& version) {
    version = VersionInfo{};
    // The text is a C string: whatever follows a NUL is not part of it.
    text = text.substr(0, text.find('\0'));
    if (text.empty()) {
        return true;
    }
    const std::size_t mark = text.find(kLongFormMark);
    const bool parsed = mark != std::string_view::npos && mark > 0 ? parseLongForm(text, mark, version)
                                                                   : parseShortForm(text, version);
    if (!parsed) {
        version = VersionInfo{};
    }
    return parsed;
}

}  // namespace fixtool
