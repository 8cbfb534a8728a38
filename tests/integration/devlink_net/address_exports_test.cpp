// The local address exports of libkltcp20 over real sockets inside the private
// network namespace, and the small address utilities.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <kvt/platform.h>
#include <kvt/winsock.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_network.h"

namespace kltcp::test {
namespace {

// Marks "not registered", so TearDown unregisters only when SetUp's registration stored a handle.
constexpr std::uint32_t NoHandle = 0xFFFFFFFFu;

// A registration, so that the socket library runs and the address list is read.
class AddressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVT_REQUIRE_ISOLATED();
        // The port is passed as text; a failed registration fails SetUp and leaves handle at
        // NoHandle.
        ASSERT_EQ(KLTCP_RegisterToNet("1200", &handle), KLTCP_OK);
    }
    void TearDown() override {
        if (handle != NoHandle) KLTCP_UnRegisterFromNet(handle);
    }
    std::uint32_t handle = NoHandle;
};

TEST_F(AddressTest, ListCopyNegotiatesItsSizeAndPointsIntoTheCallersBuffer) {
    std::uint32_t size = 0;
    // With a null buffer and size 0, the call fails with BUFSIZE and writes the bytes needed into
    // `size`.
    ASSERT_EQ(KLTCP_GetAdapterInfoList(nullptr, &size), KLTCP_ERR_BUFSIZE);
    ASSERT_GE(size, sizeof(LocalAddressRecord)) << "loopback is listed";

    // Giving 64 bytes more than needed checks that every link still lies within the reported size;
    // inside() uses `size`, not `given`.
    std::vector<std::byte> storage(size + 64);
    std::byte* buffer = storage.data();
    std::uint32_t given = size + 64;
    ASSERT_EQ(KLTCP_GetAdapterInfoList(buffer, &given), KLTCP_OK);
    auto inside = [&](const void* p) {
        return p >= static_cast<const void*>(buffer) && p < static_cast<const void*>(buffer + size);
    };

    bool loopbackSeen = false;
    std::uint32_t total = 0;
    // Records are copied out with memcpy because the byte buffer may not be aligned for
    // LocalAddressRecord. The sum of their sizes must equal the reported size.
    for (const std::byte* at = buffer; at != nullptr;) {
        ASSERT_TRUE(inside(at));
        LocalAddressRecord record;
        std::memcpy(&record, at, sizeof record);
        total += record.size;
        if (std::string(record.addressText) == "127.0.0.1") {
            loopbackSeen = true;
            // Compares the numeric value 127<<24 | 1 directly, unlike KLTCP_IsPCIPAddress below,
            // which takes addressNet's network order.
            EXPECT_EQ(record.address, 0x7F000001u);
            EXPECT_STREQ(record.maskText, "255.0.0.0");
            EXPECT_EQ(record.mask, 0xFF000000u);
        }
        // The DNS and gateway chains of each record must also point only into the caller's buffer.
        for (const LocalAddressEntry* entry : {record.dnsServers, record.gateways}) {
            for (; entry != nullptr;) {
                ASSERT_TRUE(inside(entry));
                LocalAddressEntry copy;
                std::memcpy(&copy, entry, sizeof copy);
                entry = copy.next;
            }
        }
        at = reinterpret_cast<const std::byte*>(record.next);
    }
    EXPECT_TRUE(loopbackSeen);
    EXPECT_EQ(total, size);

    // A null size pointer, or a null buffer with a nonzero size, is NULLARG; only size 0 with a
    // null buffer is the size query.
    EXPECT_EQ(KLTCP_GetAdapterInfoList(buffer, nullptr), KLTCP_ERR_NULLARG);
    given = 8;
    EXPECT_EQ(KLTCP_GetAdapterInfoList(nullptr, &given), KLTCP_ERR_NULLARG);
}

TEST_F(AddressTest, PcAddressesAreThoseOfTheList) {
    EXPECT_EQ(KLTCP_IsPCIPAddress(addressNet(127, 0, 0, 1)), 1);
    EXPECT_EQ(KLTCP_IsPCIPAddress(addressNet(127, 0, 0, 2)), 0);
    EXPECT_EQ(KLTCP_IsPCIPAddress(addressNet(1, 0, 0, 127)), 0) << "network order";
}

// A TCP connection made through the socket library the device link uses, so
// that its handle means the same to the exports.
class ConnectionTest : public AddressTest {
  protected:
    using SocketFn = SOCKET (*)(int, int, int);
    using ConnectFn = int (*)(SOCKET, const ws_sockaddr*, int);
    using CloseFn = int (*)(SOCKET);

    void SetUp() override {
        AddressTest::SetUp();
        // A skip in the base SetUp returns before the library load, so nothing of the connection
        // is set up.
        if (IsSkipped()) return;
        // Loading the same socket library the device link uses makes this SOCKET handle meaningful
        // to the exports.
        module = kvt_library_load((std::string(KVT_BIN_DIR) + "/libws2_32.so").c_str());
        ASSERT_NE(module, nullptr);
        auto open = reinterpret_cast<SocketFn>(kvt_library_symbol(module, "socket"));
        auto connect = reinterpret_cast<ConnectFn>(kvt_library_symbol(module, "connect"));
        close = reinterpret_cast<CloseFn>(kvt_library_symbol(module, "closesocket"));
        ASSERT_TRUE(open && connect && close);
        connection = open(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
        ASSERT_NE(connection, INVALID_SOCKET);
        ws_sockaddr_in to{};
        to.sin_family = WS_AF_INET;
        // The bytes are swapped by hand into network order, e.g. port 0x1234 is stored as 0x3412.
        to.sin_port = static_cast<u_short>(listener.port() >> 8 | (listener.port() & 0xFF) << 8);
        to.sin_addr.s_addr = addressNet(127, 0, 0, 1);
        ASSERT_EQ(connect(connection, reinterpret_cast<const ws_sockaddr*>(&to), sizeof to), 0);
        // The listener must accept, so both ends of the connection exist before a test asks for
        // their addresses.
        ASSERT_GE(listener.accept(5000), 0);
    }
    void TearDown() override {
        if (connection != INVALID_SOCKET) close(connection);
        if (module != nullptr) kvt_library_free(module);
        AddressTest::TearDown();
    }

    TestListener listener;
    void* module = nullptr;
    CloseFn close = nullptr;
    SOCKET connection = INVALID_SOCKET;
};

TEST_F(ConnectionTest, LocalAndPeerAddressOfAConnection) {
    char text[16];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(KLTCP_GetLocalIP(connection, text), KLTCP_OK);
    EXPECT_STREQ(text, "127.0.0.1");
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(KLTCP_GetPeerIP(connection, text), KLTCP_OK);
    EXPECT_STREQ(text, "127.0.0.1");

    EXPECT_EQ(KLTCP_GetLocalIP(connection, nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_GetPeerIP(connection, nullptr), KLTCP_ERR_NULLARG);
    // A handle that is no socket gives the socket error code.
    EXPECT_EQ(KLTCP_GetLocalIP(NoHandle, text), KLTCP_SOCKET_ERROR(WSAENOTSOCK));
}

TEST_F(ConnectionTest, AdapterInfoOfAConnectionComesFromTheList) {
    std::uint32_t address = 0;
    // The 7 shows that dhcp is written: a found address sets it to 0.
    std::uint8_t dhcp = 7;
    ASSERT_EQ(KLTCP_GetAdapterInfo(connection, &address, &dhcp), 1);
    EXPECT_EQ(address, addressNet(127, 0, 0, 1));
    EXPECT_EQ(dhcp, 0);

    // The sentinel 5 proves a failed lookup leaves the output untouched.
    address = 5;
    EXPECT_EQ(KLTCP_GetAdapterInfo(NoHandle, &address, &dhcp), 0);
    EXPECT_EQ(address, 5u) << "outputs are set only when found";
    EXPECT_EQ(KLTCP_GetAdapterInfo(connection, nullptr, &dhcp), 0);
}

TEST(AddressUtilities, SubnetMaskCheck) {
    struct Case {
        const char* ip;
        const char* mask;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"192.168.1.10", "255.255.255.0", KLTCP_OK},
        {"172.16.1.10", "255.255.255.0", KLTCP_OK},
        {"10.1.2.3", "255.0.0.0", KLTCP_OK},
        {"10.0.0.1", "255.255.255.254", KLTCP_ERR_MASK},  // one host bit
        {"192.168.1.10", "255.255.0.0", KLTCP_ERR_MASK},  // class C address, shorter mask
        {"172.16.1.10", "255.0.0.0", KLTCP_ERR_MASK},     // class B address, shorter mask
        {"10.1.2.3", "255.0.255.0", KLTCP_ERR_MASK},      // not contiguous
        {"192.168.1.0", "255.255.255.0", KLTCP_ERR_HOSTPART},
        {"192.168.1.255", "255.255.255.0", KLTCP_ERR_HOSTPART},
        {"127.0.0.1", "255.0.0.0", KLTCP_ERR_ADDRCLASS},
        {"0.1.2.3", "255.0.0.0", KLTCP_ERR_ADDRCLASS},
        {"224.0.0.1", "255.255.255.0", KLTCP_ERR_ADDRCLASS},
        {nullptr, "255.255.255.0", KLTCP_ERR_NULLARG},
        {"192.168.1.10", nullptr, KLTCP_ERR_NULLARG},
    };
    // Null pointers print as "(null)" because streaming a null char* is undefined.
    for (const Case& c : cases) {
        EXPECT_EQ(NetCheckSubnetMask(c.ip, c.mask), c.expected)
            << (c.ip ? c.ip : "(null)") << " / " << (c.mask ? c.mask : "(null)");
    }
}

TEST(AddressUtilities, HostName) {
    char name[256] = {};
    ASSERT_EQ(KLTCP_GetHostName(name, sizeof name, 0), KLTCP_OK);
    EXPECT_GT(std::strlen(name), 0u);

    char tiny[1] = {'x'};
    // A one-byte buffer holds only the terminator, so the name does not fit, yet the text is still
    // set to empty.
    EXPECT_EQ(KLTCP_GetHostName(tiny, sizeof tiny, 0), KLTCP_ERR_BUFSIZE);
    EXPECT_EQ(tiny[0], '\0') << "the buffer holds the empty text";

    EXPECT_EQ(KLTCP_GetHostName(name, sizeof name, 1), KLTCP_ERR_NOREG);
    EXPECT_EQ(KLTCP_GetHostName(nullptr, 16, 0), KLTCP_ERR_RANGE);
    // A negative size is RANGE, like a null buffer.
    EXPECT_EQ(KLTCP_GetHostName(name, -1, 0), KLTCP_ERR_RANGE);
}

// Arguments are checked before anything starts: a bad call leaves the socket
// library unloaded (CTest runs each test in its own process).
TEST(AddressUtilities, BadArgumentsStartNothing) {
    // A resolvable WSAStartup means the socket library is already loaded in this process, so the
    // final check would prove nothing.
    if (kvt_loaded_symbol("WSAStartup") != nullptr) GTEST_SKIP() << "started by an earlier test of this process";
    char name[16];
    EXPECT_EQ(NetCheckSubnetMask(nullptr, "255.0.0.0"), KLTCP_ERR_NULLARG);
    EXPECT_EQ(NetCheckSubnetMask("10.1.2.3", nullptr), KLTCP_ERR_NULLARG);
    EXPECT_EQ(KLTCP_GetHostName(nullptr, 16, 0), KLTCP_ERR_RANGE);
    EXPECT_EQ(KLTCP_GetHostName(name, sizeof name, 1), KLTCP_ERR_NOREG);
    EXPECT_EQ(kvt_loaded_symbol("WSAStartup"), nullptr) << "the socket library was started";
}

}  // namespace
}  // namespace kltcp::test
