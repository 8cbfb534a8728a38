// The fixture of the NetBIOS tests: a bridge in the test's namespace with
// this process as one host, and one far host (an agent in a namespace of its
// own). Broadcast timings are shortened through the service's settings.
#pragma once

#include <gtest/gtest.h>
#include <kvt/netbios.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_host.h"
#include "netbios_host.h"
#include "test_network.h"

namespace kvt::test {

inline constexpr const char* Bridge = "nbbr0";

inline void putName(std::uint8_t* field, const std::string& text) {
    std::memset(field, ' ', NCBNAMSZ);
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), NCBNAMSZ));
}

inline std::uint32_t hashOf(const std::vector<std::uint8_t>& data) {
    std::uint32_t hash = 2166136261u;
    for (std::uint8_t byte : data) hash = (hash ^ byte) * 16777619u;
    return hash;
}

inline std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i % 251);
    return data;
}

// What a command run in this test's namespace prints.
inline std::string outputHere(const std::string& line) {
    std::string output;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

inline NCB command(std::uint8_t code) {
    NCB ncb{};
    ncb.ncb_command = code;
    ncb.ncb_lana_num = 0;
    return ncb;
}

// A command about a remote name (find name, adapter status) into `buffer`.
inline NCB askAbout(std::uint8_t code, const std::string& callName, std::vector<std::uint8_t>& buffer) {
    NCB ncb = command(code);
    putName(ncb.ncb_callname, callName);
    ncb.ncb_buffer = buffer.data();
    ncb.ncb_length = static_cast<std::uint16_t>(buffer.size());
    return ncb;
}

inline std::uint8_t addName(const std::string& name, bool group, std::uint8_t* number) {
    NCB ncb = command(group ? NCBADDGRNAME : NCBADDNAME);
    putName(ncb.ncb_name, name);
    const std::uint8_t rc = Netbios(&ncb);
    if (number != nullptr) *number = ncb.ncb_num;
    return rc;
}

class NetbiosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVT_REQUIRE_ISOLATED();
        setenv("KVT_NETBIOS_RETRY_MS", "100", 1);
        setenv("KVT_NETBIOS_IDLE_MS", "1500", 1);
        ASSERT_TRUE(makeBridge());
        far = std::make_unique<NetbiosHost>("nbport1", "10.79.0.2/24");
        std::string error;
        ASSERT_TRUE(far->start(Bridge, error)) << error;
        NCB reset = command(NCBRESET);
        ASSERT_EQ(Netbios(&reset), NRC_GOODRET);
    }
    void TearDown() override {
        if (inPrivateNetwork()) {
            NCB reset = command(NCBRESET);
            Netbios(&reset);
        }
        far.reset();
        kltcp::test::runQuietly(std::string("ip link del ") + Bridge);
    }
    // (Re)makes this host's side of the link: a new bridge interface with the
    // same address, joined by the far host's port when there is one.
    static bool makeBridge(const std::string& farPort = "") {
        kltcp::test::runQuietly(std::string("ip link del ") + Bridge);
        return kltcp::test::runQuietly(std::string("ip link add ") + Bridge + " type bridge") &&
               kltcp::test::runQuietly(std::string("ip addr add 10.79.0.1/24 dev ") + Bridge) &&
               kltcp::test::runQuietly(std::string("ip link set ") + Bridge + " up") &&
               (farPort.empty() || (kltcp::test::runQuietly("ip link set " + farPort + " master " + Bridge) &&
                                    kltcp::test::runQuietly("ip link set " + farPort + " up")));
    }
    // Opens a session from our name `local` to `farName`, for which the far
    // host listens; false when the call or the listen fails.
    bool callFar(const std::string& local, const std::string& farName, std::uint8_t rto, std::uint8_t sto,
                 std::uint8_t* lsn, std::string* farLsn) {
        const int listen = far->begin("listen " + farName + " *");
        NCB call = command(NCBCALL);
        putName(call.ncb_callname, farName);
        putName(call.ncb_name, local);
        call.ncb_rto = rto;
        call.ncb_sto = sto;
        // The listen reaches the far service shortly after its line was sent
        // (later on a loaded machine): "not listening" is asked again.
        std::uint8_t rc = NRC_REMTFUL;
        kltcp::test::eventually([&] { return (rc = Netbios(&call)) != NRC_REMTFUL; });
        const std::string listened = far->answer(listen);
        if (rc != NRC_GOODRET || listened.substr(0, 2) != "0 ") return false;
        *lsn = call.ncb_lsn;
        *farLsn = listened.substr(2);
        return true;
    }

    std::unique_ptr<NetbiosHost> far;
};

}  // namespace kvt::test
