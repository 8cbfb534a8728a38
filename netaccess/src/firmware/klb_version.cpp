/*
 * Finds the firmware version in a KLB image by walking its records. The walk stops at the first
 * record at kVersionRecordAddress that has more than eight data words, and takes word 8. The
 * callback returns 0 to go on and kFound to stop. versionOfFile reads the file into words first.
 */
#include "firmware/klb_version.h"

#include <kvt/common/klb_image.h>

#include <vector>

namespace netvan::firmware {
namespace {

constexpr std::size_t kVersionDataWord = 8;
// Ends the walk early; never a status code of the walk.
constexpr std::int32_t kFound = 1;

}  // namespace

std::int32_t versionOfBody(std::span<const std::uint16_t> body, std::uint16_t& version) {
    const std::int32_t walked = kvt::walkKlbRecords(body, [&version](const kvt::KlbRecord& record) {
        if (record.addressLow != kVersionRecordAddress || record.data.size() <= kVersionDataWord) return 0;
        version = record.data[kVersionDataWord];
        return kFound;
    });
    if (walked == kFound) return 0;
    // A walk that ends with 0 found no such record, which is reported as kKlbBadHeader. Any other
    // nonzero value is the walk's own error.
    return walked != 0 ? walked : kvt::kKlbBadHeader;
}

std::int32_t versionOfFile(const char* path, std::uint16_t& version) {
    std::vector<std::uint16_t> body;
    const std::int32_t read = kvt::readKlbFile(path, body);
    if (read != 0) return read;
    return versionOfBody(body, version);
}

}  // namespace netvan::firmware
