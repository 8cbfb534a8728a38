// The local address list in the caller-facing record layout: sizes, the
// pointer chains into the caller's buffer, and the size negotiation.
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstring>
#include <vector>

#include "address/address_records.h"
#include "address/dotted_quad.h"
#include "address/local_address_book.h"

namespace kltcp {
namespace {

// Derives both flags from whether any gateway is given; parseDottedQuad is dereferenced, so only
// valid texts may be passed.
LocalAddress address(const char* text, const char* mask, std::vector<NetworkPeer> dns,
                     std::vector<NetworkPeer> gateways) {
    LocalAddress entry;
    entry.addressText = text;
    entry.addressNet = netFromHost(*parseDottedQuad(text));
    entry.maskText = mask;
    entry.maskNet = netFromHost(*parseDottedQuad(mask));
    entry.dhcp = !gateways.empty();
    entry.gatewayInSubnet = !gateways.empty();
    entry.dnsServers = std::move(dns);
    entry.gateways = std::move(gateways);
    return entry;
}

// The first address has two DNS servers and one gateway, 3 entries in all; the second has none,
// which gives an empty chain.
const std::vector<LocalAddress> twoAddresses = {
    address("192.168.1.10", "255.255.255.0", {{"192.168.1.53", 0xC0A80135u}, {"8.8.8.8", 0x08080808u}},
            {{"192.168.1.1", 0xC0A80101u}}),
    address("127.0.0.1", "255.0.0.0", {}, {}),
};

// Reads a record or entry out of the buffer without assuming alignment.
template <class T>
T readAt(const void* at) {
    // memcpy is used because the buffer is misaligned on purpose, and dereferencing a cast pointer
    // there would be an unaligned access.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

TEST(AddressRecords, RecordSizeFollowsTheStructAndTheEntryCount) {
    // The 80- and 32-byte sizes are checked only where pointers are 8 bytes.
    if (sizeof(void*) == 8) {
        EXPECT_EQ(sizeof(LocalAddressRecord), 80u);
        EXPECT_EQ(sizeof(LocalAddressEntry), 32u);
    }
    EXPECT_EQ(recordSize(twoAddresses[0]), sizeof(LocalAddressRecord) + 3 * sizeof(LocalAddressEntry));
    EXPECT_EQ(recordSize(twoAddresses[1]), sizeof(LocalAddressRecord));
    // On a 64-bit build this is 2 * 80 + 3 * 32 = 256 bytes.
    EXPECT_EQ(recordsSize(twoAddresses), 2 * sizeof(LocalAddressRecord) + 3 * sizeof(LocalAddressEntry));
}

TEST(AddressRecords, CopyChainsPointIntoAnUnalignedBuffer) {
    const std::size_t size = recordsSize(twoAddresses);
    // One spare byte lets the buffer start at offset 1.
    std::vector<std::byte> storage(size + 1);
    std::byte* buffer = storage.data() + 1;  // deliberately misaligned
    writeRecords(twoAddresses, buffer);
    // True when a pointer lies within the `size` bytes that were written.
    auto inside = [&](const void* p) {
        return p >= static_cast<const void*>(buffer) && p < static_cast<const void*>(buffer + size);
    };

    const auto first = readAt<LocalAddressRecord>(buffer);
    EXPECT_EQ(first.size, recordSize(twoAddresses[0]));
    EXPECT_STREQ(first.addressText, "192.168.1.10");
    EXPECT_EQ(first.address, 0xC0A8010Au);
    EXPECT_STREQ(first.maskText, "255.255.255.0");
    EXPECT_EQ(first.mask, 0xFFFFFF00u);
    EXPECT_EQ(first.dhcp, 1);
    EXPECT_EQ(first.gatewayInSubnet, 1);
    EXPECT_EQ(first.reserved1 | first.reserved2 | first.reserved3, 0u);
    ASSERT_TRUE(inside(first.next));
    // Each record's `next` points just past its own size, where the next record starts.
    EXPECT_EQ(reinterpret_cast<std::byte*>(first.next), buffer + first.size);

    // DNS servers first, then gateways, each chain ending in NULL.
    ASSERT_TRUE(inside(first.dnsServers));
    // On a 64-bit build the first DNS entry is at offset 80 and the gateway entry at 80 + 2 * 32 =
    // 144.
    EXPECT_EQ(reinterpret_cast<std::byte*>(first.dnsServers), buffer + sizeof(LocalAddressRecord));
    const auto dns1 = readAt<LocalAddressEntry>(first.dnsServers);
    EXPECT_STREQ(dns1.text, "192.168.1.53");
    EXPECT_EQ(dns1.address, 0xC0A80135u);
    ASSERT_TRUE(inside(dns1.next));
    const auto dns2 = readAt<LocalAddressEntry>(dns1.next);
    EXPECT_STREQ(dns2.text, "8.8.8.8");
    EXPECT_EQ(dns2.next, nullptr);
    ASSERT_TRUE(inside(first.gateways));
    EXPECT_EQ(reinterpret_cast<std::byte*>(first.gateways),
              buffer + sizeof(LocalAddressRecord) + 2 * sizeof(LocalAddressEntry));
    const auto gateway = readAt<LocalAddressEntry>(first.gateways);
    EXPECT_STREQ(gateway.text, "192.168.1.1");
    EXPECT_EQ(gateway.next, nullptr);

    const auto second = readAt<LocalAddressRecord>(first.next);
    EXPECT_STREQ(second.addressText, "127.0.0.1");
    // The last record ends the chain, and a record without DNS servers or gateways has null heads
    // for both.
    EXPECT_EQ(second.next, nullptr);
    EXPECT_EQ(second.dnsServers, nullptr);
    EXPECT_EQ(second.gateways, nullptr);
}

class AddressBookCopy : public ::testing::Test {
  protected:
    // replace() takes the lock that lock() returns, so the list is swapped while it is held.
    void fill(std::vector<LocalAddress> addresses) { book.replace(book.lock(), std::move(addresses)); }
    LocalAddressBook book;
};

TEST_F(AddressBookCopy, SizeNegotiationAndArgumentChecks) {
    fill(twoAddresses);
    const auto needed = static_cast<std::uint32_t>(recordsSize(twoAddresses));
    std::vector<std::byte> buffer(needed, std::byte{0xAA});

    std::uint32_t size = 0;
    // A null buffer with size 0 only asks for the size: the call fails but stores the bytes
    // needed.
    EXPECT_EQ(book.copyRecords(nullptr, &size), KLTCP_ERR_BUFSIZE);
    EXPECT_EQ(size, needed);

    size = needed - 1;
    EXPECT_EQ(book.copyRecords(buffer.data(), &size), KLTCP_ERR_BUFSIZE);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(buffer[0], std::byte{0xAA}) << "nothing is written into a buffer that is too small";

    size = needed;
    EXPECT_EQ(book.copyRecords(buffer.data(), &size), KLTCP_OK);
    EXPECT_EQ(readAt<LocalAddressRecord>(buffer.data()).size, recordSize(twoAddresses[0]));

    size = 4;
    // A null buffer with a nonzero size, or a null size pointer, is an argument error rather than
    // a size question.
    EXPECT_EQ(book.copyRecords(nullptr, &size), KLTCP_ERR_NULLARG);
    EXPECT_EQ(book.copyRecords(buffer.data(), nullptr), KLTCP_ERR_NULLARG);
}

TEST_F(AddressBookCopy, EmptyListEndsTheChainAtOnceWithinTheGivenSize) {
    std::uint32_t size = 0;
    // An empty list needs no bytes, so a size of 0 already succeeds.
    EXPECT_EQ(book.copyRecords(nullptr, &size), KLTCP_OK);

    std::vector<std::byte> buffer(16, std::byte{0xAA});
    size = 2;
    // The null that ends the chain is cut to the given size: byte 1 is zeroed and byte 2 is left
    // alone.
    EXPECT_EQ(book.copyRecords(buffer.data(), &size), KLTCP_OK);
    EXPECT_EQ(buffer[1], std::byte{0});
    EXPECT_EQ(buffer[2], std::byte{0xAA}) << "no byte beyond the given size is touched";

    size = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(book.copyRecords(buffer.data(), &size), KLTCP_OK);
    // With room for it, the whole null record pointer is written at the start.
    EXPECT_EQ(readAt<LocalAddressRecord*>(buffer.data()), nullptr);
}

TEST_F(AddressBookCopy, LooksAddressesUpByNetworkOrder) {
    fill(twoAddresses);
    EXPECT_TRUE(book.contains(netFromHost(0x7F000001u)));
    EXPECT_FALSE(book.contains(netFromHost(0x7F000002u)));
    const auto found = book.find(netFromHost(0xC0A8010Au));
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->dhcp);
}

}  // namespace
}  // namespace kltcp
