// The device link library as a program loads it: a private copy of
// libkltcp20.so (with the socket library beside it) in a fresh folder, loaded
// by path and bound export by export. The copy keeps its own process-wide
// state and its own resolver file NETCLNTS.INI in that folder, so every test
// starts from nothing.
#pragma once

#include <kltcp20.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

namespace kltcp::test {

#define KLTCP_DISCOVERY_TEST_EXPORTS(X) \
    X(KLTCP_RegisterToNet)              \
    X(KLTCP_UnRegisterFromNet)          \
    X(KLTCP_FindAlluNodyraNames)        \
    X(KLTCP_GetIPConflictInfo)          \
    X(KLTCP_GetStatus)                  \
    X(KLTCP_AdminGetStatus)             \
    X(KLTCP_FindRack)                   \
    X(KLTCP_GetSoftVersion)             \
    X(KLTCP_GetConnectedPCName)         \
    X(KLTCP_DeleteDevice)               \
    X(KLTCP_AddIPResolverData)          \
    X(KLTCP_GetIPResolverData)          \
    X(NetCall)                          \
    X(NetHangup)                        \
    X(KLTCP_GetPeerIP)

class LoadedDeviceLink {
  public:
    LoadedDeviceLink();
    ~LoadedDeviceLink();
    LoadedDeviceLink(const LoadedDeviceLink&) = delete;
    LoadedDeviceLink& operator=(const LoadedDeviceLink&) = delete;

    // Empty when loading or binding an export failed.
    const std::string& error() const { return error_; }
    std::string resolverFile() const { return (folder_ / "NETCLNTS.INI").string(); }

#define KLTCP_DISCOVERY_TEST_SLOT(name) decltype(&::name) name = nullptr;
    KLTCP_DISCOVERY_TEST_EXPORTS(KLTCP_DISCOVERY_TEST_SLOT)
#undef KLTCP_DISCOVERY_TEST_SLOT

  private:
    std::filesystem::path folder_;
    void* module_ = nullptr;
    std::string error_;
};

// The devices a search lists: name and long name of each.
using FoundDevices = std::set<std::pair<std::string, std::string>>;

// One search of `link` (KLTCP_FindAlluNodyraNames in `mode`) on `registration`;
// a device listed twice fails the test.
FoundDevices searchDevices(const LoadedDeviceLink& link, std::uint32_t registration, int mode);

}  // namespace kltcp::test
