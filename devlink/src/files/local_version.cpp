/*
 * Finds a program version in a local file. It reads the file in blocks of VersionScanBlockSize and
 * feeds each block to a VersionScan built from the kind's pattern, stopping at the first version
 * the scan reports.
 */
#include "files/local_version.h"

#include <kltcp20_status.h>

#include <algorithm>
#include <array>

#include "files/local_file.h"
#include "files/program_kind.h"
#include "files/version_scan.h"

namespace kltcp {

std::int32_t localFileVersion(std::uint16_t kind, const char* path, std::uint32_t& version) {
    if (!isProgramKind(kind)) return KLTCP_ERR_RANGE;
    version = 0;
    auto file = LocalFile::openForReading(path);
    if (!file) return KLTCP_ERR_FILEOPEN;
    const auto size = file->size();
    if (!size) return KLTCP_ERR_NOTFOUND;

    VersionScan scan(versionPattern(kind));
    std::array<std::uint8_t, VersionScanBlockSize> block;
    // The loop runs over the size measured up front, so an empty file skips it and ends as
    // KLTCP_ERR_NOTFOUND.
    for (std::uint64_t left = *size; left > 0;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (file->read(std::span(block).first(length)) != length) return KLTCP_ERR_NOTFOUND;
        left -= length;
        if (const auto found = scan.feed(std::span(block).first(length))) {
            version = *found;
            break;
        }
    }
    // A reported version of 0 cannot be told apart from no version found.
    return version != 0 ? KLTCP_OK : KLTCP_ERR_NOTFOUND;
}

}  // namespace kltcp
