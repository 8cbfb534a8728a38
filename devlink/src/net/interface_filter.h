// The interfaces the device link may use, from the setting
// KVT_DEVLINK_INTERFACES: a comma-separated list of interface names ("eth1")
// and networks ("10.77.0.0/24"; a bare address "10.77.0.5" is that one
// address). Registrations open their sockets, and so search and broadcast,
// only on the local addresses that an entry selects; the caller-facing address
// lists are not filtered.
//
// Choices: blanks around entries are ignored; a value without any entry
// (unset, empty, only commas and blanks) selects every address. An entry that
// is neither a valid interface name (1 to 15 characters, no blank or '/') nor
// a valid address with an optional prefix of 0 to 32 is ignored and reported
// to the trace monitor. A setting that selects no local address leaves the
// registrations without per-address sockets: searches find nothing rather than
// falling back to every interface. A datagram to one address (a device asked
// for by its address or at its remembered address) is refused when the
// address lies on the network of a local address that the setting leaves out
// (and on none that it selects); beyond the local networks the system's
// routes decide as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/local_address.h"

namespace kltcp {

inline constexpr const char* InterfacesSetting = "KVT_DEVLINK_INTERFACES";

struct InterfaceSelection {
    struct Network {
        std::uint32_t addressHost;
        std::uint32_t maskHost;
    };
    bool active = false;  // at least one entry was given (valid or not)
    std::vector<std::string> names;
    std::vector<Network> networks;
    std::vector<std::string> malformed;  // ignored entries, as written

    bool selects(const LocalAddress& address) const;
};

InterfaceSelection parseInterfaceSelection(std::string_view text);

// The addresses of `all` that `selection` selects, in their order.
std::vector<LocalAddress> selectAddresses(const std::vector<LocalAddress>& all,
                                          const InterfaceSelection& selection);

// True when a datagram to `destinationNet` would leave through a local
// network that `selection` leaves out: it lies in the subnet of an address of
// `all` that is not selected, and of none that is.
bool onExcludedNetwork(const std::vector<LocalAddress>& all, const InterfaceSelection& selection,
                       std::uint32_t destinationNet);

// The setting as it is now (malformed entries reported to the trace monitor).
InterfaceSelection currentInterfaceSelection();

// The addresses a registration uses now: reads the setting afresh and selects
// from `all`.
std::vector<LocalAddress> usableAddresses(const std::vector<LocalAddress>& all);

}  // namespace kltcp
