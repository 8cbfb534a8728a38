// Arbitrary bytes as a KLB file: every record the walk hands out lies inside
// the body, the records follow each other without gaps, and the version and
// staging readers never touch memory outside their buffers (the sanitizers
// watch that) and agree with the walk on bad files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "firmware/klb_version.h"
#include "firmware/staging_image.h"
#include "kvt/common/klb_image.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    kvt::KlbHeader header;
    if (kvt::parseKlbHeader(bytes, size, header) != 0) return 0;
    const std::vector<std::uint16_t> body = kvt::klbDataWords(bytes, header);
    require(body.size() == header.dataWords);

    std::size_t expectedAt = 0;
    const std::int32_t walked = kvt::walkKlbRecords(body, [&](const kvt::KlbRecord& record) {
        const std::size_t at = static_cast<std::size_t>(record.data.data() - body.data());
        require(at == expectedAt + kvt::kKlbRecordHeaderWords);
        require(at + record.data.size() <= body.size());
        require(record.addressLow == body[expectedAt] && record.addressHigh == body[expectedAt + 1]);
        expectedAt = at + record.data.size();
        return 0;
    });
    require(walked == 0 || walked == kvt::kKlbBadHeader);

    std::uint16_t version = 0;
    const std::int32_t versioned = netvan::firmware::versionOfBody(body, version);
    require(versioned == 0 || versioned == kvt::kKlbBadHeader);

    netvan::firmware::StagingImage image;
    const std::int32_t staged = netvan::firmware::stageBody(body, image);
    require(staged == 0 || staged == kvt::kKlbBadHeader);
    require(walked == 0 || staged != 0);
    require(image.words.size() == netvan::firmware::kStagingWords);
    require(image.lengthWords <= netvan::firmware::kStagingWords);
    return 0;
}
