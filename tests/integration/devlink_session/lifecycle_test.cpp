// The library's end when it is unloaded: the address monitor stops, every
// registration goes with its sockets and connections, and nothing of the
// library keeps running once its code is gone.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <kvt/platform.h>
#include <kvt/posix_net.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "simulated_device.h"

namespace kltcp::test {
namespace {

// The device link and the socket library beside it, copied to a fresh folder
// so that this copy is the only user of its files and can really be unloaded.
class PrivateCopy {
  public:
    PrivateCopy() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvt-lifecycle-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        for (const char* file : {"libkltcp20.so", "libws2_32.so"}) {
            std::filesystem::copy_file(std::filesystem::path(KVT_BIN_DIR) / file, folder_ / file);
        }
        module = kvt_library_load((folder_ / "libkltcp20.so").c_str());
    }
    ~PrivateCopy() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    template <class Function>
    Function* bind(const char* name) {
        return reinterpret_cast<Function*>(kvt_library_symbol(module, name));
    }

    void* module = nullptr;

  private:
    std::filesystem::path folder_;
};

// A TCP listener on 127.0.0.1 that stands in for a device.
class Listener {
  public:
    Listener() {
        socket_ = kvt_sock_open(KVT_SOCK_STREAM);
        const std::uint32_t loopback = htonlOf(0x7F000001);
        if (socket_ < 0 || kvt_sock_bind(socket_, loopback, 0) != 0 || kvt_sock_listen(socket_, 1) != 0)
            return;
        std::uint32_t address = 0;
        kvt_sock_local(socket_, &address, &port);
    }
    ~Listener() {
        if (accepted >= 0) kvt_sock_close(accepted);
        if (socket_ >= 0) kvt_sock_close(socket_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool accept() {
        accepted = kvt_sock_accept(socket_, nullptr, nullptr);
        return accepted >= 0;
    }
    // True when the peer closed the accepted connection within 10 s.
    bool peerClosed() const {
        if (kvt_wait_readable(&accepted, 1, 10000) != 0) return false;
        char byte = 0;
        return kvt_sock_recv(accepted, &byte, 1) == 0;
    }

    std::uint16_t port = 0;
    int accepted = -1;

  private:
    static std::uint32_t htonlOf(std::uint32_t host) {
        return ((host & 0xFF) << 24) | ((host & 0xFF00) << 8) | ((host >> 8) & 0xFF00) | (host >> 24);
    }
    int socket_ = -1;
};

TEST(LibraryLifecycleTest, UnloadingEndsConnectionsRegistrationsAndTheMonitor) {
    if (!inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    Listener device;
    ASSERT_NE(device.port, 0);
    PrivateCopy copy;
    ASSERT_NE(copy.module, nullptr);
    auto* registerToNet = copy.bind<decltype(KLTCP_RegisterToNet)>("KLTCP_RegisterToNet");
    auto* call = copy.bind<decltype(NetCall)>("NetCall");
    ASSERT_NE(registerToNet, nullptr);
    ASSERT_NE(call, nullptr);

    // The registration starts the address monitor thread.
    std::uint32_t registration = KLTCP_NO_CONNECTION;
    ASSERT_EQ(registerToNet("1200", &registration), KLTCP_OK);
    std::uint32_t connection = KLTCP_NO_CONNECTION;
    ASSERT_EQ(call(registration, "127.0.0.1", std::to_string(device.port).c_str(), &connection), KLTCP_OK);
    ASSERT_TRUE(device.accept());

    char path[4096];
    ASSERT_GE(kvt_module_path(reinterpret_cast<const void*>(call), path, sizeof path), 0);
    kvt_library_free(copy.module);

    EXPECT_TRUE(device.peerClosed()) << "the registration's connection is closed at the end";
    // The code is gone; a monitor thread still running would have nothing to run.
    EXPECT_LT(kvt_module_path(reinterpret_cast<const void*>(call), path, sizeof path), 0);
}

}  // namespace
}  // namespace kltcp::test
