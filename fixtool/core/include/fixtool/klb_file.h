// KLB file: a program image file of the signal processor. All numbers are
// little-endian:
//   offset 0, 2 bytes: "II"; offset 2, 4 bytes: "KLNY";
//   offset 6, 2 bytes: format version (0..5);
//   offset 8, 2 bytes: not interpreted;
//   offset 10, 4 bytes: present from version 2 on, not interpreted;
//   offset 14, 20 bytes: present from version 4 on, not interpreted;
//   then the BlockImage in file layout (see pattern_search.h) as 16-bit words.
#ifndef FIXTOOL_KLB_FILE_H
#define FIXTOOL_KLB_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace fixtool {

// The size of the file cannot be had (also used when a file cannot be opened).
inline constexpr std::int32_t kKlbFileUnusable = -70;
// Short read, wrong magic, unsupported version, or a file shorter than its header.
inline constexpr std::int32_t kKlbBadHeader = -71;
// A short write of the data words.
inline constexpr std::int32_t kKlbShortWrite = -378;

inline constexpr std::uint16_t kKlbNewestVersion = 5;
// The fixed part of the header, read before the version is known.
inline constexpr std::size_t kKlbFixedHeaderBytes = 10;

struct KlbHeader {
    std::uint16_t version = 0;
    std::size_t headerBytes = 0;  // 10 (versions 0, 1), 14 (2, 3) or 34 (4, 5)
    std::size_t dataWords = 0;    // (file size - headerBytes) / 2, remainder dropped
};

// Checks the header from the file's first bytes (only the first
// kKlbFixedHeaderBytes are looked at; fewer give kKlbBadHeader) and the file's
// size. Returns 0 and fills header, or kKlbBadHeader.
std::int32_t parseKlbHeader(std::span<const std::uint8_t> leadingBytes, std::uint64_t fileSize,
                            KlbHeader& header) noexcept;

// The KLB header check on an open file (opened in binary mode). Returns 0 and
// fills header with the file positioned at the data start; kKlbFileUnusable
// when the size cannot be had (or file is null); kKlbBadHeader as above.
std::int32_t checkKlbHeader(std::FILE* file, KlbHeader& header) noexcept;

// Reads `count` data words from the current position into words (host order).
// Returns 0, kKlbBadHeader for a short read, or -1 when the memory cannot be had.
std::int32_t readKlbDataWords(std::FILE* file, std::size_t count, std::vector<std::uint16_t>& words) noexcept;

// Writes the words at the current position as little-endian and flushes them.
// Returns 0 or kKlbShortWrite.
std::int32_t writeKlbDataWords(std::FILE* file, std::span<const std::uint16_t> words) noexcept;

// The data words of a KLB file held in memory, for a header that
// parseKlbHeader accepted for these bytes.
std::vector<std::uint16_t> klbDataWords(std::span<const std::uint8_t> fileBytes, const KlbHeader& header);

}  // namespace fixtool

#endif
