// The search for the devices on the local networks: a search request is
// broadcast in passes; each device answers with its name and long name and
// is confirmed, either to its own address or by broadcast.
//
// Timing: a pass ends 30 ms after the last answer, and at the latest 1500 ms
// after it began; three passes without any answer end the search, and no new
// pass starts once 15000 ms have passed. A search therefore lasts at least
// 4500 ms and never much longer than 16500 ms.
#pragma once

#include <kltcp20.h>

#include <cstdint>
#include <span>

#include "base/clock.h"
#include "discovery/ip_conflict.h"
#include "net/net_manager.h"

namespace kltcp {

struct SearchTiming {
    static constexpr std::uint32_t ReceiveTimeoutMs = 30;
    static constexpr std::uint32_t PassMs = 1500;
    static constexpr std::uint32_t SearchMs = 15000;
    static constexpr int SilentPasses = 3;
};

struct SearchParameters {
    RegistrationHandle registration = 0;
    std::uint16_t sequence = 0;       // of this search, carried by every answer
    bool confirmByBroadcast = false;  // search type 11 instead of 1
};

// Runs one search and fills `results` (cleared first) with the devices found,
// at most its size. Conflicting answers are left out and reported to
// `conflicts` (cleared first). Returns the number of entries.
std::uint32_t searchDevices(NetManager& net, Clock& clock, const SearchParameters& parameters,
                            std::span<KLTCP_SEARCH_ENTRY> results, ConflictReport& conflicts);

}  // namespace kltcp
