// KLB file: a program image file of the signal processor, read by the fix tool
// and by the network access library. All numbers are little-endian:
//   offset 0, 2 bytes: "II"; offset 2, 4 bytes: "KLNY";
//   offset 6, 2 bytes: format version (0..5);
//   offset 8, 2 bytes: not interpreted;
//   offset 10, 4 bytes: present from version 2 on, not interpreted;
//   offset 14, 20 bytes: present from version 4 on, not interpreted;
//   then the body: the program image as 16-bit words, in records.
//
// A record is three header words and its data: word 0 the word address in
// the device (low 16 bits), word 1 its high 16 bits, word 2 the control word,
// whose low 12 bits are the data length in bytes (halved, remainder dropped,
// is the number of data words, at most 2047); its top 4 bits are not examined.
#ifndef KVT_COMMON_KLB_IMAGE_H
#define KVT_COMMON_KLB_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

namespace kvt {

// The file cannot be opened or its size cannot be had.
inline constexpr std::int32_t kKlbFileUnusable = -70;
// Short read, wrong magic, unsupported version, a file shorter than its
// header, or a record cut short.
inline constexpr std::int32_t kKlbBadHeader = -71;

inline constexpr std::uint16_t kKlbNewestVersion = 5;
// The fixed part of the header, read before the version is known.
inline constexpr std::size_t kKlbFixedHeaderBytes = 10;
inline constexpr std::size_t kKlbRecordHeaderWords = 3;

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

// The data words of a KLB file held in memory, for a header that
// parseKlbHeader accepted for these bytes.
std::vector<std::uint16_t> klbDataWords(std::span<const std::uint8_t> fileBytes, const KlbHeader& header);

// Opens the file at `path`, checks its header and reads its body. 0;
// kKlbFileUnusable when it cannot be opened or sized; kKlbBadHeader; -1 when
// the memory cannot be had.
std::int32_t readKlbFile(const char* path, std::vector<std::uint16_t>& body) noexcept;

// The number of data words a record's control word announces.
constexpr std::size_t klbRecordDataWords(std::uint16_t control) noexcept { return (control >> 1) & 0x7FFu; }

struct KlbRecord {
    std::uint16_t addressLow = 0;
    std::uint16_t addressHigh = 0;
    std::span<const std::uint16_t> data;  // inside the body given to the walk
};

// What the walk does with each record: 0 goes on; any other value ends the
// walk and is its result.
using KlbRecordVisitor = std::function<std::int32_t(const KlbRecord&)>;

// Walks the records of a body: a running count of body words starts at 0 and
// grows by n + 3 after each record; the walk ends with 0 when count + 3
// reaches or passes the body length. A record whose data the body does not
// hold whole ends it with kKlbBadHeader before it is visited. Never reads
// outside `body`.
std::int32_t walkKlbRecords(std::span<const std::uint16_t> body, const KlbRecordVisitor& visit);

}  // namespace kvt

#endif
