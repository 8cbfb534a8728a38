/*
 * Feeds a program file through the pattern search block by block, carrying a tail of text between
 * feeds.
 */
#include "files/version_scan.h"

#include "connection/frame_header.h"

namespace kltcp {

VersionScan::VersionScan(const VersionPattern& pattern) : search_(pattern) {}

std::optional<std::uint32_t> VersionScan::feed(std::span<const std::uint8_t> block) {
    // Keeps 19 bytes, the 16-byte pattern plus 3. A pattern starting in them could not match
    // before, because its version bytes had not arrived yet.
    if (text_.size() > CarriedBytes) text_.erase(text_.begin(), text_.end() - CarriedBytes);
    text_.insert(text_.end(), block.begin(), block.end());
    if (text_.size() < VersionSize) return std::nullopt;
    const auto searched = std::span<const std::uint8_t>(text_).first(text_.size() - VersionSize);
    const auto found = search_.find(searched);
    if (!found) return std::nullopt;
    return readU32(text_.data() + *found + sizeof(VersionPattern));
}

}  // namespace kltcp
