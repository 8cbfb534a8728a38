// The adapters (LANA numbers) of this host: every up IPv4 interface with a
// broadcast address, loopback excluded, in interface index order, from the
// platform's adapter list.
#pragma once

#include <cstdint>
#include <vector>

namespace kvt::netbios {

struct Lana {
    std::uint8_t number = 0;
    std::uint32_t interfaceIndex = 0;
    std::uint32_t addressNet = 0;
    std::uint32_t broadcastNet = 0;
    std::uint8_t hardware[6] = {};
};

// `others` (when given) receives the indexes of the listed interfaces that are
// no adapter (loopback, no broadcast address).
std::vector<Lana> currentLanas(std::vector<std::uint32_t>* others = nullptr);

}  // namespace kvt::netbios
