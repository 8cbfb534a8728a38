// StatusTimeout: the per-try time-out that every status request of the tool
// uses. One holder lives as long as the program; "Fix selected devices" and
// "Fix by DNS name or IP address" set it before they run, and "Search devices"
// takes whatever it holds (so a search after a remote fix waits longer).
#ifndef FIXTOOL_STATUS_TIMEOUT_H
#define FIXTOOL_STATUS_TIMEOUT_H

#include <cstdint>

namespace fixtool {

struct StatusTimeout {
    static constexpr std::uint32_t kAtStartMs = 100;
    static constexpr std::uint32_t kFixSelectedMs = 100;
    static constexpr std::uint32_t kFixByNameMs = 1500;

    std::uint32_t milliseconds = kAtStartMs;
};

}  // namespace fixtool

#endif
