// The default password of a device, derived from the serial number in its
// name. It is built at run time and never stored; the constants are this
// system's own and shared by the network access library and the simulated
// devices, which must agree on them.
#ifndef KVT_COMMON_DEFAULT_PASSWORD_H
#define KVT_COMMON_DEFAULT_PASSWORD_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kvt {

// One of the two derivations: ((serial % 10000) ^ mask) * multiplier + addend
// in unsigned 32-bit arithmetic, reduced to 100000..999999.
struct DefaultPasswordStep {
    std::uint32_t mask;
    std::uint32_t multiplier;
    std::uint32_t addend;
};

inline constexpr DefaultPasswordStep kDefaultPasswordFirst{0x5A3C96E1u, 1103515245u, 12345u};
inline constexpr DefaultPasswordStep kDefaultPasswordSecond{0x2F7D4B19u, 69069u, 2531011u};

// The serial number in a device name: for a name of exactly 16 characters
// the leading digits from position 10 (0 when there are none); 0 for any
// other length.
std::uint32_t serialOfDeviceName(std::string_view deviceName);

std::uint32_t defaultPasswordNumber(std::uint32_t serial, const DefaultPasswordStep& step);

// The twelve digits of the two numbers of the name's serial number.
std::string defaultPassword(std::string_view deviceName);

}  // namespace kvt

#endif
