// Right-to-left pattern search with a bad-character table: the pattern is
// compared from its last byte backwards, and after a mismatch the comparison
// point moves on by the larger of the table entry of the mismatching text byte
// and the pattern length minus the mismatch position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kltcp {

class PatternSearch {
  public:
    // `pattern` must not be empty.
    explicit PatternSearch(std::span<const std::uint8_t> pattern);

    // Where the first occurrence of the pattern in `text` starts.
    std::optional<std::size_t> find(std::span<const std::uint8_t> text) const;

  private:
    std::vector<std::uint8_t> pattern_;
    // pattern length - 1 - last position of the byte in the pattern; the
    // pattern length for bytes that do not occur in it.
    std::array<std::size_t, 256> skip_{};
};

}  // namespace kltcp
