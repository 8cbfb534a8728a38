#include "address/subnet_check.h"

#include <kltcp20_status.h>

namespace kltcp {

std::int32_t checkSubnetMask(std::uint32_t ip, std::uint32_t mask) {
    // The mask: at least 2 and at most 24 host bits at the low end, then ones
    // up to and including the whole top octet.
    int hostBits = 0;
    while (hostBits < 24 && (mask & (1u << hostBits)) == 0) ++hostBits;
    if (hostBits < 2) return KLTCP_ERR_MASK;
    for (int bit = hostBits; bit < 24; ++bit) {
        if ((mask & (1u << bit)) == 0) return KLTCP_ERR_MASK;
    }
    if ((mask >> 24) != 0xFF) return KLTCP_ERR_MASK;

    const std::uint32_t topOctet = ip >> 24;
    if (topOctet == 0 || topOctet == 127) return KLTCP_ERR_ADDRCLASS;

    const std::uint32_t hostPart = ip & ~mask;
    if (hostPart == 0 || hostPart == ~mask) return KLTCP_ERR_HOSTPART;

    if (topOctet < 128) return KLTCP_OK;
    if (topOctet < 192) return (mask & 0xFFFF0000u) == 0xFFFF0000u ? KLTCP_OK : KLTCP_ERR_MASK;
    if (topOctet < 224) return (mask & 0xFFFFFF00u) == 0xFFFFFF00u ? KLTCP_OK : KLTCP_ERR_MASK;
    return KLTCP_ERR_ADDRCLASS;
}

}  // namespace kltcp
