// The list of local addresses built from the platform's adapters.
#pragma once

#include <vector>

#include "address/adapter_source.h"
#include "address/local_address.h"

namespace kltcp {

// One entry per usable adapter address, in the adapters' order. Addresses whose
// text is not a dotted IPv4 address, or that are 0.0.0.0, are left out. A
// gateway serves an address when it lies in the address's subnet; a DNS server
// is listed when it lies in the subnet or when at least one gateway serves it.
std::vector<LocalAddress> buildLocalAddresses(const NetworkSnapshot& snapshot);

}  // namespace kltcp
