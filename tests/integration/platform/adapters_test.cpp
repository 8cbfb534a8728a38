// The adapter list and network parameters of this machine (or namespace).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kvt/iphlpapi.h"
#include "kvt/test/network_namespace.h"

namespace {

// A buffer of the needed size, fetched the way callers do: size first.
template <typename Record, typename Call>
std::unique_ptr<Record, void (*)(Record*)> fetch(Call call, uint32_t* size) {
    *size = 0;
    // The first call passes no buffer and a zero size, so it must fail with overflow and write the
    // needed size back.
    EXPECT_EQ(call(nullptr, size), ERROR_BUFFER_OVERFLOW);
    EXPECT_GE(*size, sizeof(Record));
    // Raw operator new gives a block of exactly *size bytes, which can be larger than one Record
    // because the linked records share this one buffer; the deleter frees it with the matching
    // operator delete.
    auto* block = static_cast<Record*>(::operator new(*size));
    // One byte short must still fail, and must report the full needed size again instead of a
    // partial fill.
    uint32_t short_size = *size - 1;
    EXPECT_EQ(call(block, &short_size), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(short_size, *size);
    EXPECT_EQ(call(block, size), ERROR_SUCCESS);
    return {block, [](Record* record) { ::operator delete(record); }};
}

// True when `entry` lies inside the buffer of `size` bytes at `base`.
bool inside(const void* entry, const void* base, uint32_t size) {
    const auto* byte = static_cast<const char*>(entry);
    const auto* start = static_cast<const char*>(base);
    // Half-open range: a pointer exactly at start + size counts as outside.
    return byte >= start && byte < start + size;
}

TEST(AdaptersInfo, ListsTheLoopbackAddressWithItsMask) {
    uint32_t size = 0;
    auto adapters = fetch<IP_ADAPTER_INFO>(GetAdaptersInfo, &size);
    bool found = false;
    // Every adapter and address entry is checked to lie in the single fetched buffer before its
    // fields are read.
    for (const IP_ADAPTER_INFO* adapter = adapters.get(); adapter != nullptr; adapter = adapter->Next) {
        ASSERT_TRUE(inside(adapter, adapters.get(), size));
        EXPECT_GT(adapter->Index, 0u) << adapter->AdapterName;
        EXPECT_EQ(adapter->DhcpEnabled, 0u);
        for (const IP_ADDR_STRING* entry = &adapter->IpAddressList; entry != nullptr; entry = entry->Next) {
            ASSERT_TRUE(inside(entry, adapters.get(), size));
            // The loopback entry is matched by its dotted text; other adapters only need a
            // positive index and no DHCP.
            if (std::string(entry->IpAddress.String) == "127.0.0.1") {
                found = true;
                EXPECT_STREQ(entry->IpMask.String, "255.0.0.0");
                EXPECT_EQ(adapter->Type, MIB_IF_TYPE_LOOPBACK);
                EXPECT_STREQ(adapter->AdapterName, "lo");
            }
        }
        ASSERT_TRUE(inside(&adapter->GatewayList, adapters.get(), size));
    }
    EXPECT_TRUE(found);
}

TEST(AdaptersInfo, LabelledAddressJoinsItsInterface) {
    if (!kvt::test::inPrivateNetwork()) {
        GTEST_SKIP() << "changes addresses only inside scripts/isolated.sh";
    }
    // The extra address gets the label lo:7; the test expects it under the one adapter lo rather
    // than as a second adapter.
    ASSERT_EQ(std::system("ip addr add 127.0.0.201/8 dev lo label lo:7"), 0);
    uint32_t size = 0;
    auto adapters = fetch<IP_ADAPTER_INFO>(GetAdaptersInfo, &size);
    // Removed right after the fetch, before any expectation can fail, so the address never
    // outlives the test.
    std::system("ip addr del 127.0.0.201/8 dev lo");
    std::vector<std::string> loopback_addresses;
    int loopback_adapters = 0;
    for (const IP_ADAPTER_INFO* adapter = adapters.get(); adapter != nullptr; adapter = adapter->Next) {
        // rfind at position 0 is a prefix test, so an adapter named lo:7 would also be counted and
        // make the count 2.
        if (std::string(adapter->AdapterName).rfind("lo", 0) != 0) continue;
        ++loopback_adapters;
        for (const IP_ADDR_STRING* entry = &adapter->IpAddressList; entry != nullptr; entry = entry->Next) {
            loopback_addresses.emplace_back(entry->IpAddress.String);
        }
    }
    EXPECT_EQ(loopback_adapters, 1);
    EXPECT_EQ(loopback_addresses, (std::vector<std::string>{"127.0.0.1", "127.0.0.201"}));
}

TEST(AdaptersInfo, RefusesAMissingSize) {
    EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(NetworkParams, HostNameAndServerChainLieInTheBuffer) {
    uint32_t size = 0;
    auto params = fetch<FIXED_INFO>(GetNetworkParams, &size);
    EXPECT_GT(std::string(params->HostName).size(), 0u);
    // The host name is expected without any domain part.
    EXPECT_EQ(std::string(params->HostName).find('.'), std::string::npos);
    for (const IP_ADDR_STRING* entry = &params->DnsServerList; entry != nullptr; entry = entry->Next) {
        ASSERT_TRUE(inside(entry, params.get(), size));
        // Fewer than 16 characters leaves room for the terminator in the fixed 16-byte
        // dotted-address field.
        EXPECT_LT(std::string(entry->IpAddress.String).size(), 16u);
    }
    // A null size pointer is refused even with no buffer to fill.
    EXPECT_EQ(GetNetworkParams(nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
