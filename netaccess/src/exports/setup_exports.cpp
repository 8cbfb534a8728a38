// Exports: the set-up calls (protocol, adapter, user class, profile,
// registration to the network).
#include <netvan20.h>

#include "frame/export_guard.h"
#include "frame/process_state.h"
#include "netbios/netbios_transport.h"
#include "profile/global_profile.h"
#include "tunnel/remote_access_init.h"

namespace {

// Adapter numbers reach NetBIOS as one byte: 258 selects adapter 2.
constexpr std::uint8_t lowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Only the seven single-bit values from 1 to 64 are accepted; 3 or 128 is rejected.
bool knownUserClass(std::int32_t userClass) {
    switch (userClass) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
        case 64:
            return true;
        default:
            return false;
    }
}

// The TCP/IP registration shared by both register exports.
std::int32_t registerTcpIp(const char* portName, std::uint32_t* registrationHandleOut) {
    // The handle is preset to all ones, so a registration that writes nothing leaves 0xFFFFFFFF.
    // It is stored in the process state whatever the result, read there as -1.
    if (registrationHandleOut == nullptr) return ETHER_ERR_NULLARG;
    netvan::initialiseRemoteAccess();
    *registrationHandleOut = static_cast<std::uint32_t>(-1);
    const std::int32_t result = KLTCP_RegisterToNet(portName, registrationHandleOut);
    netvan::processState().registrationHandle.store(static_cast<std::int32_t>(*registrationHandleOut),
                                                    std::memory_order_relaxed);
    return result;
}

}  // namespace

// The protocol is always stored. A TCP/IP selection stores the handle; any other selection picks
// the NetBIOS adapter and ignores that call's result. The return is always ETHER_OK unless guarded
// says otherwise.
extern "C" NETVAN20_API int32_t Ether_SetProtokoll(int32_t adapter, int32_t registrationHandle, int32_t protocol) {
    return netvan::guarded([&]() -> int32_t {
        auto& state = netvan::processState();
        state.protocolSelector.store(protocol, std::memory_order_relaxed);
        if (protocol == netvan::kProtocolTcpIp) {
            state.registrationHandle.store(registrationHandle, std::memory_order_relaxed);
        } else {
            netvan::netbios().selectAdapter(lowByte(adapter));
        }
        return ETHER_OK;
    });
}

extern "C" NETVAN20_API int32_t Ether_SetAdapter(int32_t adapter) {
    return netvan::guarded([&]() -> int32_t {
        // The adapter selection's result is discarded.
        netvan::netbios().selectAdapter(lowByte(adapter));
        return ETHER_OK;
    });
}

extern "C" NETVAN20_API int32_t Ether_SetUserID(int32_t userClass) {
    // An unknown class is ignored and the earlier class stays, yet ETHER_OK is still returned.
    if (knownUserClass(userClass)) netvan::processState().userClass.store(userClass, std::memory_order_relaxed);
    return ETHER_OK;
}

extern "C" NETVAN20_API int32_t Ether_ReadGlobalProfile(const char* companyKey) {
    return netvan::guarded([&]() -> int32_t {
        netvan::readGlobalProfile(companyKey);
        return ETHER_OK;
    });
}

// localName must be non-null even when protocol is nonzero, where only portName is used. For
// protocol 0 the adapter is selected and then the name is added. The protocol selector is stored
// before either path, even one that fails.
extern "C" NETVAN20_API int32_t Ether_RegisterToNet(const char* localName, int32_t /*reserved*/, int32_t protocol,
                                                    int32_t adapter, const char* portName,
                                                    uint32_t* registrationHandleOut) {
    if (localName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&]() -> int32_t {
        netvan::processState().protocolSelector.store(protocol, std::memory_order_relaxed);
        if (protocol != 0) return registerTcpIp(portName, registrationHandleOut);
        if (const std::int32_t selected = netvan::netbios().selectAdapter(lowByte(adapter)); selected != 0) {
            return selected;
        }
        return netvan::netbios().addName(localName);
    });
}

extern "C" NETVAN20_API int32_t Ether_MonitorRegisterToNet(int32_t /*reserved1*/, int32_t /*reserved2*/,
                                                           const char* portName, uint32_t* registrationHandleOut) {
    return netvan::guarded([&]() -> int32_t {
        netvan::processState().protocolSelector.store(netvan::kProtocolTcpIp, std::memory_order_relaxed);
        return registerTcpIp(portName, registrationHandleOut);
    });
}

extern "C" NETVAN20_API int32_t Ether_UnRegisterFromNet(const char* /*localName*/, int32_t protocol, int32_t adapter,
                                                        uint32_t registrationHandle) {
    return netvan::guarded([&]() -> int32_t {
        // The handle given is unregistered; the one held in the process state is left as is.
        if (protocol != 0) return KLTCP_UnRegisterFromNet(registrationHandle);
        if (const std::int32_t selected = netvan::netbios().selectAdapter(lowByte(adapter)); selected != 0) {
            return selected;
        }
        // The name stored on the adapter goes; the argument is not consulted.
        return netvan::netbios().deleteName();
    });
}

// One function under two export names (the version script gives the second
// name as an alias of the first).
extern "C" NETVAN20_API int32_t Ether_RegisterTCPClientTask(void) { return ETHER_OK; }
// Both export names therefore do nothing but return ETHER_OK.
extern "C" NETVAN20_API int32_t Ether_UnRegisterTCPClientTask(void) __attribute__((alias("Ether_RegisterTCPClientTask")));
