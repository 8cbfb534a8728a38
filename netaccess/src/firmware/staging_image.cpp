/*
 * Copies each record that walkKlbRecords hands over into the staging buffer at the record's low
 * word address, and refuses any record that would run past the buffer's end.
 */
#include "firmware/staging_image.h"

#include <kvt/common/klb_image.h>

#include <algorithm>

namespace netvan::firmware {

std::int32_t stageBody(std::span<const std::uint16_t> body, StagingImage& image) {
    return kvt::walkKlbRecords(body, [&image](const kvt::KlbRecord& record) {
        const std::size_t at = record.addressLow;
        if (record.data.size() > image.words.size() - at) return kvt::kKlbBadHeader;
        std::copy(record.data.begin(), record.data.end(), image.words.begin() + static_cast<std::ptrdiff_t>(at));
        // Set from the record just copied, not from the highest end: a record at 0x100 with 16
        // words gives 0x110, even after an earlier record that ended higher.
        image.lengthWords = static_cast<std::uint32_t>(at + record.data.size());
        return 0;
    });
}

}  // namespace netvan::firmware
