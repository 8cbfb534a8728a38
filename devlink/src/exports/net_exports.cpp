// Exports: registrations to the network and datagrams.
#include <kltcp20.h>

#include <cstring>
#include <limits>

#include "connection/connection_owner.h"
#include "exports/export_guard.h"
#include "lifecycle/device_link.h"

using kltcp::DeviceLink;

namespace {

// The sender address is copied as exactly this many bytes. The assertion keeps that copy size at
// the 16 bytes the senderLength check compares against.
constexpr uint32_t SocketAddressSize = sizeof(ws_sockaddr_in);
static_assert(SocketAddressSize == 16);

}  // namespace

extern "C" KLTCP_API int32_t KLTCP_RegisterToNet(const char* portText, uint32_t* handle) {
    return kltcp::guarded([&]() -> int32_t {
        // The handle is set to NoConnection before any check, so a failed call never leaves an old
        // value in it.
        if (handle != nullptr) *handle = kltcp::NoConnection;
        if (portText == nullptr || handle == nullptr) return KLTCP_ERR_NULLARG;
        auto& link = DeviceLink::instance();
        // Sockets are started on every registration, and a failure there is returned before
        // registering is tried.
        if (int32_t state = link.startSockets(); state != KLTCP_OK) return state;
        return link.net().registerToNet(portText, handle);
    });
}

extern "C" KLTCP_API int32_t KLTCP_UnRegisterFromNet(uint32_t handle) {
    // The registration's connections go with it.
    return kltcp::guarded([&] { return kltcp::ConnectionOwner::instance().unregister(handle); });
}

extern "C" KLTCP_API int32_t NetSendDatagram(uint32_t handle, const void* data, uint32_t length) {
    return kltcp::guarded([&]() -> int32_t {
        if (data == nullptr) return KLTCP_ERR_NULLARG;
        // The socket library takes lengths as int.
        if (length == 0 || length > uint32_t{std::numeric_limits<int32_t>::max()}) return KLTCP_ERR_RANGE;
        return DeviceLink::instance().net().broadcast(handle, data, length, true);
    });
}

extern "C" KLTCP_API int32_t NetReceiveDatagram(uint32_t handle, void* buffer, uint16_t length,
                                                uint16_t* received, void* sender, uint32_t* senderLength,
                                                uint32_t timeoutMs) {
    return kltcp::guarded([&]() -> int32_t {
        if (received == nullptr) return KLTCP_ERR_NULLARG;
        *received = 0;
        // A null buffer passes only together with length 0.
        if (buffer == nullptr && length != 0) return KLTCP_ERR_NULLARG;
        ws_sockaddr_in from{};
        const int32_t result =
            DeviceLink::instance().net().receive(handle, buffer, length, received, &from, timeoutMs);
        // The sender is reported only when senderLength is given. A null sender sets it to 0, room
        // of at least 16 bytes gets the address and 16, and less room leaves both untouched.
        if (senderLength != nullptr) {
            if (sender == nullptr) {
                *senderLength = 0;
            } else if (*senderLength >= SocketAddressSize) {
                std::memcpy(sender, &from, SocketAddressSize);
                *senderLength = SocketAddressSize;
            }
        }
        // The receive status is returned whatever happened to the sender copy.
        return result;
    });
}
