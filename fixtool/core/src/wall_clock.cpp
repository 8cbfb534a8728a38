/*
 * Reads the system clock and splits it into local calendar fields, with the part below a second as
 * milliseconds.
 */
#include "fixtool/wall_clock.h"

#include <chrono>
#include <ctime>

namespace fixtool {

LocalDateTime SystemWallClock::now() const {
    using namespace std::chrono;
    const auto current = system_clock::now();
    // Flooring keeps the remainder, and so the milliseconds, within 0 to 999, also before the
    // epoch.
    const auto wholeSeconds = floor<seconds>(current);
    const std::time_t since = system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    localtime_r(&since, &local);
    LocalDateTime time;
    // std::tm counts years from 1900 and months from 0, hence the offsets.
    time.year = static_cast<unsigned>(local.tm_year + 1900);
    time.month = static_cast<unsigned>(local.tm_mon + 1);
    time.day = static_cast<unsigned>(local.tm_mday);
    time.hour = static_cast<unsigned>(local.tm_hour);
    time.minute = static_cast<unsigned>(local.tm_min);
    time.second = static_cast<unsigned>(local.tm_sec);
    time.millisecond = static_cast<unsigned>(duration_cast<milliseconds>(current - wholeSeconds).count());
    return time;
}

}  // namespace fixtool
