// How often a request datagram goes out and how long each time waits for its
// answer; shared by the discovery, administration and connection requests.
#pragma once

#include <cstdint>

namespace kltcp {

struct Attempts {
    std::uint32_t count = 0;
    std::uint32_t timeoutMs = 0;  // per attempt
};

}  // namespace kltcp
