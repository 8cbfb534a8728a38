// Finds the version number of a program file: the 32-bit little-endian value
// right behind the kind's version pattern. The file is taken block by block;
// each block is searched together with the last 19 bytes of the text searched
// before it, so a pattern and its version that straddle a block border are
// found, and the last 4 bytes of every searched text are left out of the
// search so that the version bytes behind a match are always present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "files/pattern_search.h"
#include "files/program_kind.h"

namespace kltcp {

inline constexpr std::size_t VersionScanBlockSize = 2048;

class VersionScan {
  public:
    explicit VersionScan(const VersionPattern& pattern);

    // Searches the next block; the version at the first match.
    std::optional<std::uint32_t> feed(std::span<const std::uint8_t> block);

  private:
    static constexpr std::size_t VersionSize = 4;
    static constexpr std::size_t CarriedBytes = sizeof(VersionPattern) + VersionSize - 1;

    PatternSearch search_;
    std::vector<std::uint8_t> text_;
};

}  // namespace kltcp
