/*
 * Parses the interface setting into names, networks and rejected entries, then applies it to the
 * local address list. It picks the addresses whose sockets are opened and decides whether a
 * destination lies on a left-out local network. The environment is read anew on each call to
 * currentInterfaceSelection, which also reports rejected entries to the trace monitor.
 */
#include "net/interface_filter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "address/dotted_quad.h"
#include "channels/monitor.h"

namespace kltcp {
namespace {

// Interface names of the platform have at most 15 characters.
constexpr std::size_t MaxInterfaceName = 15;

// Only spaces and tabs are trimmed; an all-blank entry becomes empty and the parser skips it.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<InterfaceSelection::Network> parseNetwork(std::string_view entry) {
    const auto slash = entry.find('/');
    const auto address = parseDottedQuad(entry.substr(0, slash));
    if (!address) return std::nullopt;
    unsigned prefix = 32;
    if (slash != std::string_view::npos) {
        const std::string_view digits = entry.substr(slash + 1);
        const char* end = digits.data() + digits.size();
        const auto parsed = std::from_chars(digits.data(), end, prefix);
        if (digits.empty() || digits.size() > 2 || parsed.ec != std::errc{} || parsed.ptr != end || prefix > 32) {
            return std::nullopt;
        }
    }
    // A prefix of 0 is handled apart because shifting a 32-bit value by 32 is undefined in C++.
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return InterfaceSelection::Network{*address & mask, mask};
}

bool isInterfaceName(std::string_view entry) {
    return !entry.empty() && entry.size() <= MaxInterfaceName &&
           entry.find_first_of(" \t/") == std::string_view::npos;
}

// Entries with a digit-dot form or a '/' are meant as addresses, never as names.
bool looksLikeAddress(std::string_view entry) {
    return entry.find('/') != std::string_view::npos ||
           entry.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

// An inactive selection takes every address. Otherwise, a match by name or by network suffices;
// networks hold host-order values, so the address is converted first.
bool InterfaceSelection::selects(const LocalAddress& address) const {
    if (!active) return true;
    if (!address.interfaceName.empty() &&
        std::find(names.begin(), names.end(), address.interfaceName) != names.end()) {
        return true;
    }
    const std::uint32_t host = hostFromNet(address.addressNet);
    return std::any_of(networks.begin(), networks.end(),
                       [&](const Network& network) { return (host & network.maskHost) == network.addressHost; });
}

InterfaceSelection parseInterfaceSelection(std::string_view text) {
    InterfaceSelection selection;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view entry = trimmed(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (entry.empty()) continue;
        // This is set for any non-empty entry, valid or not, so a setting of only rejected entries
        // selects nothing.
        selection.active = true;
        // An entry taken as an address that fails to parse is reported as malformed, never retried
        // as a name.
        if (looksLikeAddress(entry)) {
            if (auto network = parseNetwork(entry)) {
                selection.networks.push_back(*network);
                continue;
            }
        } else if (isInterfaceName(entry)) {
            selection.names.emplace_back(entry);
            continue;
        }
        selection.malformed.emplace_back(entry);
    }
    return selection;
}

std::vector<LocalAddress> selectAddresses(const std::vector<LocalAddress>& all,
                                          const InterfaceSelection& selection) {
    std::vector<LocalAddress> selected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(selected),
                 [&](const LocalAddress& address) { return selection.selects(address); });
    return selected;
}

bool onExcludedNetwork(const std::vector<LocalAddress>& all, const InterfaceSelection& selection,
                       std::uint32_t destinationNet) {
    // One selected address on the destination's subnet clears it at once. The destination is
    // refused only when local addresses share its subnet and all of them are left out. Each
    // address is compared under its own mask, in network order.
    if (!selection.active) return false;
    bool excluded = false;
    for (const LocalAddress& address : all) {
        if ((address.addressNet & address.maskNet) != (destinationNet & address.maskNet)) continue;
        if (selection.selects(address)) return false;
        excluded = true;
    }
    return excluded;
}

InterfaceSelection currentInterfaceSelection() {
    const char* setting = std::getenv(InterfacesSetting);
    InterfaceSelection selection = parseInterfaceSelection(setting != nullptr ? setting : "");
    if (!selection.malformed.empty()) {
        const MonitorTrace trace;
        for (const std::string& entry : selection.malformed) {
            trace.line("%s: entry \"%s\" is neither an interface name nor an address/prefix; ignored",
                       InterfacesSetting, entry.c_str());
        }
    }
    return selection;
}

std::vector<LocalAddress> usableAddresses(const std::vector<LocalAddress>& all) {
    return selectAddresses(all, currentInterfaceSelection());
}

}  // namespace kltcp
