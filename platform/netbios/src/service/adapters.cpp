/*
 * Turns the platform adapter list into numbered LANAs: each adapter that is not loopback, has a
 * parseable nonzero IPv4 address, and has a mask that is neither 0 nor all ones becomes the next
 * LANA, numbered by its position in the list, with a broadcast address derived from address and
 * mask. The indexes of all other listed adapters go to `others`.
 */
#include "adapters.h"

#include <arpa/inet.h>

#include <cstring>
#include <memory>

#include "kvt/iphlpapi.h"

namespace kvt::netbios {

std::vector<Lana> currentLanas(std::vector<std::uint32_t>* others) {
    std::vector<Lana> lanas;
    uint32_t size = 0;
    // The first call only learns the buffer size; any other outcome, or a zero size, yields an
    // empty list.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return lanas;
    // Whole records, rounded up by one, so that `size` bytes always fit.
    std::unique_ptr<IP_ADAPTER_INFO[]> buffer(new IP_ADAPTER_INFO[size / sizeof(IP_ADAPTER_INFO) + 1]);
    if (GetAdaptersInfo(buffer.get(), &size) != ERROR_SUCCESS) return lanas;
    for (const IP_ADAPTER_INFO* adapter = buffer.get(); adapter != nullptr; adapter = adapter->Next) {
        in_addr address{}, mask{};
        const bool parsed = inet_pton(AF_INET, adapter->IpAddressList.IpAddress.String, &address) == 1 &&
                            inet_pton(AF_INET, adapter->IpAddressList.IpMask.String, &mask) == 1;
        // Loopback, no address, or a host route (/32) without a broadcast address.
        if (adapter->Type == MIB_IF_TYPE_LOOPBACK || !parsed || address.s_addr == 0 || mask.s_addr == 0xFFFFFFFFu ||
            mask.s_addr == 0 || lanas.size() > 253) {
            if (others != nullptr) others->push_back(adapter->Index);
            continue;
        }
        Lana lana;
        lana.number = static_cast<std::uint8_t>(lanas.size());
        lana.interfaceIndex = adapter->Index;
        lana.addressNet = address.s_addr;
        lana.broadcastNet = address.s_addr | ~mask.s_addr;
        // At most six hardware bytes are copied; a shorter address leaves the rest zero.
        std::memcpy(lana.hardware, adapter->Address, adapter->AddressLength < 6 ? adapter->AddressLength : 6);
        lanas.push_back(lana);
    }
    return lanas;
}

}  // namespace kvt::netbios
