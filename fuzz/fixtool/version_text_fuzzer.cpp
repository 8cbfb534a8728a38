// Arbitrary bytes as a device's version text (and, from its first bytes, its
// build code and interface type): parsing fails with an all-zero version or
// succeeds; the build date, when there is one, is a real calendar date.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fixtool/version_info.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::uint32_t leadingCode(const std::uint8_t* data, std::size_t size) {
    std::uint32_t code = 0;
    for (std::size_t index = 0; index < 4 && index < size; ++index) {
        code |= static_cast<std::uint32_t>(data[index]) << (8 * index);
    }
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fixtool::VersionInfo version;
    if (!fixtool::parseVersionText(text, version)) {
        require(version == fixtool::VersionInfo{});
    }

    // The text as the device holds it: one character per 16-bit word.
    std::vector<std::uint16_t> words(data, data + size);
    const std::string fromDevice = fixtool::versionTextFromDeviceWords(words);
    require(fromDevice.size() <= fixtool::kVersionTextMaxLength && fromDevice.size() <= size);
    fixtool::VersionInfo deviceVersion;
    (void)fixtool::parseVersionText(fromDevice, deviceVersion);

    const std::uint32_t buildCode = leadingCode(data, size);
    if (const auto date = fixtool::buildDate(buildCode)) {
        require(date->month >= 1 && date->month <= 12 && date->day >= 1 && date->day <= 31);
        require(date->year >= 1970 && date->year <= 2038);
    }
    const auto interfaceType = static_cast<std::uint16_t>(size > 4 ? data[4] : 0);
    (void)fixtool::notRestartable(version, buildCode, interfaceType);
    (void)fixtool::versionWithBuildDate(version, buildCode);
    return 0;
}
