/*
 * Turns the local address list into one contiguous block of caller-facing records. recordsSize
 * sums recordSize over the addresses, and writeRecords, given a buffer of at least that size, lays
 * out each record followed by its DNS server entries and then its gateway entries. Every next
 * pointer, in records and entries alike, is an absolute address inside that buffer, so the block
 * is only valid where it was written.
 */
#include "address/address_records.h"

#include <kltcp20.h>

#include <algorithm>
#include <cstring>

#include "address/dotted_quad.h"

namespace kltcp {
namespace {

// The layout keeps the original field order; with 32-bit pointers it is the
// original 68-byte record with 24-byte entries.
static_assert(sizeof(void*) != 8 || (sizeof(LocalAddressRecord) == 80 && sizeof(LocalAddressEntry) == 32));
static_assert(sizeof(void*) != 4 || (sizeof(LocalAddressRecord) == 68 && sizeof(LocalAddressEntry) == 24));

template <std::size_t N>
void copyText(char (&field)[N], const std::string& text) {
    // Truncates to N-1 characters so the zero byte always fits; an empty text leaves only the zero
    // byte.
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Writes `peers` as a chain of entries at `at`; the first entry's address, or
// null for none.
LocalAddressEntry* writeEntries(const std::vector<NetworkPeer>& peers, std::byte* at) {
    for (std::size_t i = 0; i < peers.size(); ++i) {
        std::byte* here = at + i * sizeof(LocalAddressEntry);
        LocalAddressEntry entry{};
        // With two peers, the entry at `at` points to at + sizeof(LocalAddressEntry), and that
        // second entry ends the chain with null.
        entry.next = i + 1 < peers.size()
                         ? reinterpret_cast<LocalAddressEntry*>(here + sizeof(LocalAddressEntry))
                         : nullptr;
        copyText(entry.text, peers[i].text);
        entry.address = peers[i].addressHost;
        // memcpy: the caller's buffer need not be aligned.
        std::memcpy(here, &entry, sizeof entry);
    }
    return peers.empty() ? nullptr : reinterpret_cast<LocalAddressEntry*>(at);
}

}  // namespace

std::size_t recordSize(const LocalAddress& address) {
    return KLTCP_LOCAL_ADDRESS_RECORD_SIZE(address.dnsServers.size() + address.gateways.size());
}

std::size_t recordsSize(const std::vector<LocalAddress>& addresses) {
    std::size_t total = 0;
    for (const LocalAddress& address : addresses) total += recordSize(address);
    return total;
}

void writeRecords(const std::vector<LocalAddress>& addresses, std::byte* buffer) {
    std::byte* at = buffer;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const LocalAddress& address = addresses[i];
        const std::size_t size = recordSize(address);
        // Entries start right after the record header: with two DNS servers and one gateway, the
        // gateway entry lies two entry sizes past this point.
        std::byte* entries = at + sizeof(LocalAddressRecord);

        LocalAddressRecord record{};
        record.next = i + 1 < addresses.size() ? reinterpret_cast<LocalAddressRecord*>(at + size) : nullptr;
        record.size = static_cast<std::uint32_t>(size);
        record.dhcp = address.dhcp ? 1 : 0;
        record.gatewayInSubnet = address.gatewayInSubnet ? 1 : 0;
        copyText(record.addressText, address.addressText);
        // The record carries address and mask in host order, while the list keeps them in network
        // order.
        record.address = hostFromNet(address.addressNet);
        copyText(record.maskText, address.maskText);
        record.mask = hostFromNet(address.maskNet);
        record.dnsServers = writeEntries(address.dnsServers, entries);
        record.gateways =
            writeEntries(address.gateways, entries + address.dnsServers.size() * sizeof(LocalAddressEntry));
        std::memcpy(at, &record, sizeof record);
        at += size;
    }
}

}  // namespace kltcp
