// KLB file: a program image file of the signal processor (layout in
// kvt/common/klb_image.h, whose reader the tool shares with the network access
// library). The body is the BlockImage in file layout (see pattern_search.h).
#ifndef FIXTOOL_KLB_FILE_H
#define FIXTOOL_KLB_FILE_H

#include <kvt/common/klb_image.h>

#include <cstdint>
#include <cstdio>
#include <span>

namespace fixtool {

using kvt::checkKlbHeader;
using kvt::KlbHeader;
using kvt::klbDataWords;
using kvt::kKlbBadHeader;
using kvt::kKlbFileUnusable;
using kvt::kKlbFixedHeaderBytes;
using kvt::kKlbNewestVersion;
using kvt::parseKlbHeader;
using kvt::readKlbDataWords;

// A short write of the data words.
inline constexpr std::int32_t kKlbShortWrite = -378;

// Writes the words at the current position as little-endian and flushes them.
// Returns 0 or kKlbShortWrite.
std::int32_t writeKlbDataWords(std::FILE* file, std::span<const std::uint16_t> words) noexcept;

}  // namespace fixtool

#endif
