// The scan of an answer header: where the Content-length value starts and
// where the body starts. At each position only the first matching test
// counts: "Content-length: " (any letter case, with its one blank), CR LF
// CR LF, LF LF; each needs more bytes after it than its own length. The scan
// ends at the first body start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace netvan {

struct HeaderScan {
    std::optional<std::size_t> lengthStart;  // of the last Content-length before the body
    std::optional<std::size_t> bodyStart;
};

HeaderScan scanHeader(std::string_view header);

// The signed decimal number at offset (leading white space skipped, ends at
// the first non-digit; 0 without digits), held to the 32-bit range.
std::int32_t decimalAt(std::string_view text, std::size_t offset);

}  // namespace netvan
