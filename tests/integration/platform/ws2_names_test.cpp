// Byte order, address texts, host and service names.
#include <fstream>
#include <string>
#include <thread>

#include "ws2_api.h"

namespace {

TEST(ByteOrder, SwapsToNetworkOrder) {
    // htons and ntohl convert to network byte order, so these swapped values are what a
    // little-endian host expects.
    EXPECT_EQ(ws2().htons(0x1234), 0x3412);
    EXPECT_EQ(ws2().ntohs(0x3412), 0x1234);
    EXPECT_EQ(ws2().ntohl(0x78563412u), 0x12345678u);
}

TEST(AddressText, ConvertsBothWays) {
    // inet_addr returns the address in network order, so the first byte in memory is 192 and the
    // last is 10.
    const u_long address = ws2().inet_addr("192.168.1.10");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    EXPECT_EQ(bytes[0], 192);
    EXPECT_EQ(bytes[3], 10);
    EXPECT_STREQ(ws2().inet_ntoa(ws_in_addr{address}), "192.168.1.10");
    // Text that is not an address, or a null pointer, gives WS_INADDR_NONE.
    EXPECT_EQ(ws2().inet_addr("not an address"), WS_INADDR_NONE);
    EXPECT_EQ(ws2().inet_addr(nullptr), WS_INADDR_NONE);
}

// inet_ntoa returns a buffer for each thread: another thread's call must not overwrite the text
// this thread already holds.
TEST(AddressText, EachThreadHasItsOwnText) {
    char* mine = ws2().inet_ntoa(ws_in_addr{ws2().inet_addr("10.0.0.1")});
    std::thread([] { ws2().inet_ntoa(ws_in_addr{ws2().inet_addr("172.16.0.1")}); }).join();
    EXPECT_STREQ(mine, "10.0.0.1");
}

// Dotted text gives a host record of exactly one address, no aliases, and the text itself as the
// name.
TEST_F(Ws2Test, HostByNameOfAnAddressTextNeedsNoLookUp) {
    const ws_hostent* host = ws2().gethostbyname("192.168.77.5");
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->h_name, "192.168.77.5");
    EXPECT_EQ(host->h_addrtype, WS_AF_INET);
    EXPECT_EQ(host->h_length, 4);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(host->h_addr_list[0]), ws2().inet_addr("192.168.77.5"));
    EXPECT_EQ(host->h_addr_list[1], nullptr);
    EXPECT_EQ(host->h_aliases[0], nullptr);
}

TEST_F(Ws2Test, HostByNameResolvesLocalhost) {
    const ws_hostent* host = ws2().gethostbyname("localhost");
    ASSERT_NE(host, nullptr) << ws2().WSAGetLastError();
    bool loopback = false;
    for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
        loopback = loopback || *reinterpret_cast<const uint32_t*>(*entry) == ws2().inet_addr("127.0.0.1");
    }
    EXPECT_TRUE(loopback);
}

TEST_F(Ws2Test, UnknownHostIsReported) {
    EXPECT_EQ(ws2().gethostbyname("no-such-host.invalid"), nullptr);
    const int error = ws2().WSAGetLastError();
    // Three errors are accepted because what a lookup of a .invalid name reports depends on the
    // resolver.
    EXPECT_TRUE(error == WSAHOST_NOT_FOUND || error == WSATRY_AGAIN || error == WSANO_DATA) << error;
}

TEST_F(Ws2Test, HostNameNeedsRoomForItsTerminator) {
    char name[256] = {};
    ASSERT_EQ(ws2().gethostname(name, sizeof name), 0);
    const int length = static_cast<int>(std::strlen(name));
    ASSERT_GT(length, 0);
    // A length equal to strlen leaves no room for the terminating zero, which fails with
    // WSAEFAULT; one byte more is enough.
    EXPECT_EQ(ws2().gethostname(name, length), SOCKET_ERROR);
    EXPECT_EQ(ws2().WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(ws2().gethostname(name, length + 1), 0);
}

TEST_F(Ws2Test, ServiceByName) {
    EXPECT_EQ(ws2().getservbyname("no-such-service-kvt", "tcp"), nullptr);
    EXPECT_EQ(ws2().WSAGetLastError(), WSANO_DATA);
    // The unknown-service check needs no services file, but looking up http does, so the rest of
    // the test is skipped without one.
    if (!std::ifstream("/etc/services")) GTEST_SKIP() << "no services file on this machine";
    const ws_servent* service = ws2().getservbyname("http", "tcp");
    ASSERT_NE(service, nullptr);
    // s_port is in network order and is compared as a signed 16-bit value.
    EXPECT_EQ(service->s_port, static_cast<int16_t>(ws2().htons(80)));
    EXPECT_STREQ(service->s_proto, "tcp");
    EXPECT_STREQ(service->s_name, "http");
}

}  // namespace
