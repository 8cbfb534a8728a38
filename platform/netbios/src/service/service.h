// The per-host NetBIOS service: owns UDP 137 (names), UDP 138 (datagrams)
// and TCP 139 (incoming sessions) and serves the programs of the host over
// the local socket. One thread, one poll loop; every table it keeps is
// bounded, so floods of packets or requests cannot grow it without limit.
#pragma once

#include <chrono>
#include <cstdint>

namespace kvt::netbios {

struct ServiceSettings {
    std::chrono::milliseconds retryInterval{250};  // between broadcast requests
    int retries = 3;                               // broadcast requests per operation
    std::chrono::milliseconds idle{30000};         // end this long after the last program left
};

ServiceSettings settingsFromEnvironment();

// Runs until idle; 0 on a normal end, 1 when another service owns the host
// (a normal outcome for a program started twice), 2 when it cannot start.
int runService(const ServiceSettings& settings);

}  // namespace kvt::netbios
