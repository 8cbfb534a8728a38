/*
 * Reads the installed service pack number from the device file's first line, which must end within
 * the bytes read. The key, the "=" and the number are taken in turn, with blanks skipped before
 * each.
 */
#include "firmware/servicepack_file.h"

#include <cctype>
#include <charconv>
#include <string_view>
#include <system_error>

namespace kltcp {
namespace {

void skipBlanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

bool takeKey(std::string_view& text, std::string_view key) {
    if (text.size() < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Only the text is upper-cased, so the key passed in must already be upper case.
        if (std::toupper(static_cast<unsigned char>(text[i])) != key[i]) return false;
    }
    text.remove_prefix(key.size());
    return true;
}

}  // namespace

std::optional<std::uint32_t> installedServicePack(std::span<const std::uint8_t> contents) {
    const auto* begin = reinterpret_cast<const char*>(contents.data());
    const std::string_view all(begin, contents.size());
    // The view spans three characters so that a zero byte also ends the line. A line without an
    // end, such as one cut off by the read size, gives nothing.
    const std::size_t lineEnd = all.find_first_of(std::string_view("\r\n\0", 3));
    if (lineEnd == std::string_view::npos) return std::nullopt;
    std::string_view line = all.substr(0, lineEnd);
    skipBlanks(line);
    if (!takeKey(line, "SERVICEPACK20")) return std::nullopt;
    skipBlanks(line);
    if (line.empty() || line.front() != '=') return std::nullopt;
    line.remove_prefix(1);
    skipBlanks(line);
    std::uint32_t number = 0;
    // from_chars takes the leading digits and ignores what follows, so "12 x" gives 12. An empty
    // rest, a sign or a non-digit fails.
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
    // An overflowing number counts as the newest pack, so no service pack is uploaded.
    if (error == std::errc::result_out_of_range) return UINT32_MAX;  // more than any service pack
    if (error != std::errc()) return std::nullopt;
    return number;
}

}  // namespace kltcp
