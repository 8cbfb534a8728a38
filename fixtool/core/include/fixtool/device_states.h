// The texts of the device list's State column.
#ifndef FIXTOOL_DEVICE_STATES_H
#define FIXTOOL_DEVICE_STATES_H

#include <cstddef>
#include <string_view>

namespace fixtool {

inline constexpr std::string_view kStateFixRequired = "Fix required!";
inline constexpr std::string_view kStateOk = "OK!";
inline constexpr std::string_view kStatePatternNotFound = "Pattern not found!";
inline constexpr std::string_view kStateRunning = "Running";
inline constexpr std::string_view kStateConnected = "Connected";
inline constexpr std::string_view kStateError = "Error";

// How many characters of a cell the actions read: network names (the list's
// text buffer of 200) and State texts (100), each with its terminator.
inline constexpr std::size_t kNetworkNameReadLimit = 199;
inline constexpr std::size_t kStateReadLimit = 99;

}  // namespace fixtool

#endif
