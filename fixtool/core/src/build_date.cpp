/*
 * Turns the status record's build code into a calendar date and, with the parsed version and
 * interface type, decides whether a device can take the reconfiguration command. buildDate turns
 * the code into a day of a 366-day code year, maps it through a fixed month table and rolls an
 * impossible day forward. versionWithBuildDate prints that date next to the version for the log.
 * notRestartable compares a packed version number against a threshold that depends on the
 * interface type.
 */
#include <array>
#include <cstdio>

#include "fixtool/version_info.h"

namespace fixtool {
namespace {

// The build code counts hours up to this value and days (plus an offset) from
// it on.
constexpr std::int32_t kCodeOfDays = 36000;
constexpr std::int32_t kHoursPerDay = 24;
constexpr std::int32_t kDayCodeOffset = 34500;
// Each year of the code has 366 days, from 1996 on, with a 29-day February.
constexpr std::int32_t kDaysPerCodeYear = 366;
constexpr std::int32_t kFirstCodeYear = 1996;
constexpr std::array<std::int32_t, 12> kMonthStarts = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
constexpr std::int32_t kFirstDateYear = 1970;
constexpr std::int32_t kLastDateYear = 2037;

constexpr std::int32_t kRestartableFrom = 0x020603;              // 2.6R3
constexpr std::int32_t kRestartableFromOnInterface5 = 0x020702;  // 2.7R2
constexpr std::uint32_t kRestartableFromBuild = 38819;

bool isLeapYear(std::int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int32_t daysInMonth(std::int32_t year, std::int32_t month) {
    constexpr std::array<std::int32_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// A day beyond its month's length rolls into the following month.
BuildDate normalised(BuildDate date) {
    const std::int32_t length = daysInMonth(date.year, date.month);
    if (date.day > length) {
        date.day -= length;
        if (++date.month > 12) {
            date.month = 1;
            ++date.year;
        }
    }
    return date;
}

}  // namespace

std::optional<BuildDate> buildDate(std::uint32_t buildCode) noexcept {
    const auto code = static_cast<std::int32_t>(buildCode);
    if (code <= 0) {
        return std::nullopt;
    }
    // Example: 38819 is at least 36000, so days = 38819 - 34500 = 4319; 4319 % 366 = 293 gives day
    // 294 of code year 11, that is 2007; 294 passes start 274 but not 305, so month 10, day 20:
    // 20.10.2007.
    const std::int32_t days = code < kCodeOfDays ? code / kHoursPerDay : code - kDayCodeOffset;
    const std::int32_t dayOfYear = days % kDaysPerCodeYear + 1;
    std::size_t month = 0;
    while (month + 1 < kMonthStarts.size() && dayOfYear > kMonthStarts[month + 1]) {
        ++month;
    }
    BuildDate date;
    date.day = dayOfYear - kMonthStarts[month];
    date.month = static_cast<std::int32_t>(month) + 1;
    date.year = kFirstCodeYear + days / kDaysPerCodeYear;
    if (date.day < 1 || date.day > 31 || date.year < kFirstDateYear || date.year > kLastDateYear) {
        return std::nullopt;
    }
    return normalised(date);
}

bool notRestartable(const VersionInfo& version, std::uint32_t buildCode,
                    std::uint16_t interfaceType) noexcept {
    if (interfaceType == kInterfaceWithoutSelfstart) {
        return true;
    }
    // Packs major, minor and release into one number, 2.7R2 giving 0x020702, in 64 bits so that
    // large parsed fields cannot overflow.
    const std::int64_t value =
        std::int64_t{version.major} * 65536 + std::int64_t{version.minor} * 256 + version.release;
    const std::int64_t threshold = interfaceType == 5 ? kRestartableFromOnInterface5 : kRestartableFrom;
    return value < threshold || (value == threshold && buildCode < kRestartableFromBuild);
}

std::string versionWithBuildDate(const VersionInfo& version, std::uint32_t buildCode) {
    const BuildDate date = buildDate(buildCode).value_or(BuildDate{});
    char text[96];
    const int length = std::snprintf(text, sizeof text, "%i.%iR%i (%02i.%02i.%i)", version.major,
                                     version.minor, version.release, date.day, date.month, date.year);
    // A negative snprintf result yields an empty string rather than a negative length.
    return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
}

}  // namespace fixtool
