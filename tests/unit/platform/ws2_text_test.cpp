// Address texts, socket addresses and error numbers of the socket library.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "address_text.h"
#include "errors.h"
#include "sockaddr.h"

namespace {

using namespace kvt::ws2;

// One parse case: the text, whether parse_ipv4 accepts it, and the dotted form that format_ipv4
// gives back.
struct AddressCase {
    const char* text;
    bool valid;
    const char* dotted;  // the address read back, when valid
};

void PrintTo(const AddressCase& value, std::ostream* out) {
    *out << '"' << value.text << '"';
}

class ParseAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseAddressTest, ReadsTheClassicForms) {
    uint32_t address = 0;
    ASSERT_EQ(parse_ipv4(GetParam().text, &address), GetParam().valid) << GetParam().text;
    if (!GetParam().valid) return;
    // 16 bytes fit the longest dotted form, 15 characters and a NUL.
    char text[16];
    format_ipv4(address, text);
    EXPECT_STREQ(text, GetParam().dotted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseAddressTest,
    ::testing::Values(AddressCase{"192.168.1.10", true, "192.168.1.10"},
                      AddressCase{"255.255.255.255", true, "255.255.255.255"},
                      AddressCase{"0.0.0.0", true, "0.0.0.0"}, AddressCase{"127.1", true, "127.0.0.1"},
                      AddressCase{"10.1.513", true, "10.1.2.1"},
                      AddressCase{"0x7f.0.0.01", true, "127.0.0.1"},
                      AddressCase{"3232235786", true, "192.168.1.10"},
                      AddressCase{"1.2.3.4 trailing", true, "1.2.3.4"}, AddressCase{"", false, ""},
                      AddressCase{"1.2.3.4.5", false, ""}, AddressCase{"256.1.1.1", false, ""},
                      AddressCase{"1.2.3.", false, ""}, AddressCase{"1..2.3", false, ""},
                      AddressCase{"08.1.1.1", false, ""}, AddressCase{"1.2.3.4x", false, ""},
                      AddressCase{"host.name", false, ""}, AddressCase{"4294967296", false, ""},
                      AddressCase{"1.16777216", false, ""}, AddressCase{"0x", false, ""}));

TEST(ParseAddress, MissingTextIsNoAddress) {
    uint32_t address = 7;
    EXPECT_FALSE(parse_ipv4(nullptr, &address));
    // A refused parse leaves the output untouched.
    EXPECT_EQ(address, 7u);
}

// The layout is a 2-byte family, a 2-byte port, a 4-byte address and 8 more bytes, 16 in all.
TEST(SocketAddress, RoundTripInPlatformLayout) {
    static_assert(sizeof(ws_sockaddr_in) == 16 && sizeof(ws_sockaddr) == 16);
    ws_sockaddr name{};
    int length = sizeof name;
    // 0x0100007F lies in memory as 7F 00 00 01 on a little-endian host, so the first address byte
    // is 127.
    ASSERT_EQ(write_sockaddr(0x0100007Fu, 1200, &name, &length), 0);
    EXPECT_EQ(length, 16);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&name);
    EXPECT_EQ(bytes[0], 2);     // family, little-endian
    EXPECT_EQ(bytes[2], 0x04);  // port 1200 = 0x04B0, network order
    EXPECT_EQ(bytes[3], 0xB0);
    EXPECT_EQ(bytes[4], 127);  // address
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_EQ(read_sockaddr(&name, length, &address, &port), 0);
    // The address comes back in the same form it went in, and the port in host order.
    EXPECT_EQ(address, 0x0100007Fu);
    EXPECT_EQ(port, 1200);
}

TEST(SocketAddress, ShortMissingOrForeignAddressesAreRefused) {
    ws_sockaddr name{};
    uint32_t address = 0;
    uint16_t port = 0;
    // A missing buffer or fewer than 16 bytes gives WSAEFAULT, and a family other than 2 gives
    // WSAEAFNOSUPPORT.
    EXPECT_EQ(read_sockaddr(nullptr, 16, &address, &port), WSAEFAULT);
    EXPECT_EQ(read_sockaddr(&name, 15, &address, &port), WSAEFAULT);
    name.sa_family = 23;
    EXPECT_EQ(read_sockaddr(&name, 16, &address, &port), WSAEAFNOSUPPORT);
    int length = 8;
    // A length below 16 is refused and left as it was.
    EXPECT_EQ(write_sockaddr(0, 0, &name, &length), WSAEFAULT);
    EXPECT_EQ(length, 8);
}

// An errno value, whether the socket is non-blocking, and the platform error expected for that
// pair.
struct ErrorCase {
    int posix;
    bool nonblocking;
    int platform;
};

void PrintTo(const ErrorCase& value, std::ostream* out) {
    *out << value.posix << (value.nonblocking ? " non-blocking" : "") << " -> " << value.platform;
}

class ErrorMappingTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorMappingTest, TranslatesToPlatformNumbers) {
    EXPECT_EQ(error_from_errno(GetParam().posix, GetParam().nonblocking), GetParam().platform)
        << std::strerror(GetParam().posix);
}

// Only EAGAIN depends on the mode: a blocking call reports a timeout and a non-blocking one
// would-block. EPIPE folds into a reset and EBADF into not-a-socket.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorMappingTest,
    ::testing::Values(
        ErrorCase{EAGAIN, false, WSAETIMEDOUT}, ErrorCase{EAGAIN, true, WSAEWOULDBLOCK},
        ErrorCase{ETIMEDOUT, false, WSAETIMEDOUT}, ErrorCase{ECONNREFUSED, false, WSAECONNREFUSED},
        ErrorCase{ECONNRESET, false, WSAECONNRESET}, ErrorCase{EPIPE, false, WSAECONNRESET},
        ErrorCase{EFAULT, false, WSAEFAULT}, ErrorCase{EBADF, false, WSAENOTSOCK},
        ErrorCase{ENOTSOCK, false, WSAENOTSOCK}, ErrorCase{EMSGSIZE, false, WSAEMSGSIZE},
        ErrorCase{EADDRINUSE, false, WSAEADDRINUSE}, ErrorCase{ENETUNREACH, false, WSAENETUNREACH},
        ErrorCase{EHOSTUNREACH, false, WSAEHOSTUNREACH}, ErrorCase{ECONNABORTED, false, WSAECONNABORTED},
        ErrorCase{ENOTCONN, false, WSAENOTCONN}, ErrorCase{EINVAL, false, WSAEINVAL},
        ErrorCase{EACCES, false, WSAEACCES}, ErrorCase{EADDRNOTAVAIL, false, WSAEADDRNOTAVAIL},
        ErrorCase{ENOBUFS, false, WSAENOBUFS}));

// The error is kept per thread: a new thread starts at 0 and does not see this one's value. fail
// stores its code and returns SOCKET_ERROR, so callers can return its result directly.
TEST(LastError, IsKeptPerThread) {
    set_last_error(WSAECONNRESET);
    int other_thread = -1;
    std::thread([&] { other_thread = last_error(); }).join();
    EXPECT_EQ(other_thread, 0);
    EXPECT_EQ(last_error(), WSAECONNRESET);
    EXPECT_EQ(fail(WSAETIMEDOUT), SOCKET_ERROR);
    EXPECT_EQ(last_error(), WSAETIMEDOUT);
}

}  // namespace
