// The device's firmware version: its version text, the build date decoded from
// the software version number (the build code of the status record), and
// whether the device can take the reconfiguration command that restarts its
// selfstart measurement.
#ifndef FIXTOOL_VERSION_INFO_H
#define FIXTOOL_VERSION_INFO_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fixtool {

struct VersionInfo {
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t release = 0;
    std::int32_t servicePack = 0;
    bool beta = false;

    friend bool operator==(const VersionInfo&, const VersionInfo&) = default;
};

// The version text as the device holds it: one character in the low byte of
// each 16-bit word, at most this many characters.
inline constexpr std::size_t kVersionTextWords = 40;
inline constexpr std::size_t kVersionTextMaxLength = 39;

// The text of the words read from the device: the low byte of each word, up
// to the first 0 and at most kVersionTextMaxLength characters.
std::string versionTextFromDeviceWords(std::span<const std::uint16_t> words);

// Parses the two forms the devices use (texts are 8-bit, Latin-1):
//   long:  "... 2.7 R2 SP3 [Beta] ... vom 12.Okt '12" (month word matched
//          against the German month names; a two-digit year gets its century)
//   short: "2.7R2 SP3 (12.10.2012)" (date taken as it stands)
// An empty text gives an all-zero version and succeeds. On failure version is
// all zero and the result is false.
bool parseVersionText(std::string_view text, VersionInfo& version);

struct BuildDate {
    std::int32_t day = 0;
    std::int32_t month = 0;  // 1..12
    std::int32_t year = 0;

    friend bool operator==(const BuildDate&, const BuildDate&) = default;
};

// The build date encoded in the build code (the 32-bit software version of
// the status record); none for a code not above 0 (taken as signed) or a date
// outside 1970..2037.
std::optional<BuildDate> buildDate(std::uint32_t buildCode) noexcept;

// Interface type of devices that can never take the reconfiguration command.
inline constexpr std::uint16_t kInterfaceWithoutSelfstart = 4;

// Set when the device cannot take the reconfiguration command: interface type
// 4, or firmware older than 2.6R3 (2.7R2 for interface type 5), or exactly
// that version with a build code (unsigned) below 38819.
bool notRestartable(const VersionInfo& version, std::uint32_t buildCode,
                    std::uint16_t interfaceType) noexcept;

// "2.7R2 (12.10.2012)": major, minor and release with the build date, as the
// "Current version: " line shows them; without a build date the date reads
// "00.00.0".
std::string versionWithBuildDate(const VersionInfo& version, std::uint32_t buildCode);

}  // namespace fixtool

#endif
