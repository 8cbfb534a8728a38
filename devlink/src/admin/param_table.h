// The numbered parameters of devices that use the interface parameter
// exchange (KLTCP_ADMIN_PARAMETERS in kltcp20_admin.h): global parameters and
// parameters of each interface, texts with a most number of characters or
// numbers within a range. The meaning of most is the device's; the library
// stores and forwards them within these limits.
#pragma once

#include <kltcp20.h>

#include <cstdint>
#include <string_view>

namespace kltcp::admin {

enum class ParamScope { Global, Interface };
enum class ParamKind { Text, Number };

struct ParamSpec {
    std::uint32_t id;
    ParamScope scope;
    ParamKind kind;
    std::uint32_t limit;    // texts: most characters; numbers: highest value (the lowest is 0)
    bool readOnly = false;  // the device's value; callers cannot set it
};

namespace param {
inline constexpr std::uint32_t Continuation = 1;  // in answers: the marker of the next piece
inline constexpr std::uint32_t LongName = 257;
inline constexpr std::uint32_t Interfaces = 260;  // number of interfaces
inline constexpr std::uint32_t InterfaceName = 513;
inline constexpr std::uint32_t InterfaceType = 514;
inline constexpr std::uint32_t IpAddress = 516;
inline constexpr std::uint32_t SubnetMask = 517;
inline constexpr std::uint32_t Dhcp = 519;
inline constexpr std::uint32_t Gateway = 523;
}  // namespace param

inline constexpr std::size_t MaxInterfaces = KLTCP_PARAM_MAX_INTERFACES;

// The parameter with that identifier, or nullptr for one the library does not know.
const ParamSpec* findParam(std::uint32_t id);

// Whether a value is within the parameter's limit.
bool withinLimit(const ParamSpec& spec, std::string_view text);
bool withinLimit(const ParamSpec& spec, std::uint32_t number);

}  // namespace kltcp::admin
