// The global profile: the device link's cooperation values and time-outs, read
// once per process from the registry key of a company or from the library's
// own profile file, and handed to the device link.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace netvan {

struct ProfileValues {
    bool cooperative = false;
    std::uint32_t workTime = 20;
    std::uint32_t sleepTime = 5;
    std::int32_t responseTimeout = 20;
    std::uint32_t transferTimeout = 45000;
};

// Reads one integer value of section "EtherNet"; nothing when absent.
using ProfileReader = std::function<std::optional<std::int64_t>(std::string_view key)>;

// The values with their defaults for what is absent, the transfer time-out
// clamped to 500..200000 (compared unsigned, so a negative value gives 200000).
ProfileValues readProfileValues(const ProfileReader& read);

std::uint32_t clampTransferTimeout(std::uint32_t milliseconds);

// The folder of the library's profile file: $NETVAN20_PROFILE_DIR, else /etc/kvt.
std::string profileFolder();
// The library's profile file: "netvan20.ini" in profileFolder().
std::string profileFilePath();

// Ether_ReadGlobalProfile: once per process.
void readGlobalProfile(const char* companyKey);

}  // namespace netvan
