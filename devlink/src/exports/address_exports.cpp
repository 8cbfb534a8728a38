// Exports: small address utilities.
#include <kltcp20.h>

#include <cstring>
#include <optional>

#include "address/subnet_check.h"
#include "exports/export_guard.h"
#include "lifecycle/device_link.h"
#include "net/socket_calls.h"

using kltcp::DeviceLink;

namespace {

// Room for "255.255.255.255" and its terminator.
constexpr std::size_t AddressTextSize = 16;

// For the exports that answer yes or no: an escaping exception means no.
template <class Body>
int32_t guardedYesNo(Body&& body) noexcept {
    // An escaping exception yields 0, the same as a "no" answer, so callers cannot tell the two
    // apart.
    try {
        return body() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// The local or peer address of a connection; nothing when the socket library
// is not running or the address cannot be read.
std::optional<ws_sockaddr_in> connectionAddress(uint32_t connection, bool peer) {
    auto& link = DeviceLink::instance();
    // This check comes before `SocketCalls` is built, so a stopped socket library gives nothing
    // instead of a call into it.
    if (link.sockets().state() != KLTCP_OK) return std::nullopt;
    kltcp::SocketCalls calls(link.sockets());
    return peer ? calls.peerAddress(connection) : calls.localAddress(connection);
}

// KLTCP_GetLocalIP and KLTCP_GetPeerIP.
int32_t connectionAddressText(uint32_t connection, char* text, bool peer) {
    return kltcp::guarded([&]() -> int32_t {
        if (text == nullptr) return KLTCP_ERR_NULLARG;
        auto& link = DeviceLink::instance();
        // The socket library's own state code is returned as the failure.
        if (int32_t state = link.sockets().state(); state != KLTCP_OK) return state;
        const std::optional<ws_sockaddr_in> address = connectionAddress(connection, peer);
        // When the address cannot be read, the socket library's last error becomes the result.
        if (!address) return link.sockets().lastErrorCode();
        const char* dotted = link.socketBinding().inet_ntoa(address->sin_addr);
        if (dotted == nullptr) return KLTCP_ERR_SYNC;
        const std::size_t length = strnlen(dotted, AddressTextSize - 1);
        std::memcpy(text, dotted, length);
        text[length] = '\0';
        return KLTCP_OK;
    });
}

}  // namespace

extern "C" KLTCP_API int32_t NetCheckSubnetMask(const char* ipAddress, const char* subnetMask) {
    return kltcp::guarded([&]() -> int32_t {
        // Arguments first: a bad call starts nothing.
        if (ipAddress == nullptr || subnetMask == nullptr) return KLTCP_ERR_NULLARG;
        auto& link = DeviceLink::instance();
        // Sockets are started only after the arguments pass.
        if (int32_t state = link.startSockets(); state != KLTCP_OK) return state;
        auto& sockets = link.socketBinding();
        // `inet_addr` gives network order, and `ntohl` turns it into host order before the mask
        // check.
        const uint32_t ip = sockets.ntohl(sockets.inet_addr(ipAddress));
        const uint32_t mask = sockets.ntohl(sockets.inet_addr(subnetMask));
        return kltcp::checkSubnetMask(ip, mask);
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetHostName(char* buffer, int32_t bufferLength, int32_t reserved) {
    return kltcp::guarded([&]() -> int32_t {
        // Arguments first: a bad call starts nothing.
        if (reserved != 0) return KLTCP_ERR_NOREG;
        // A negative length is rejected, so the later cast to the socket call's length is never
        // negative.
        if (buffer == nullptr || bufferLength < 0) return KLTCP_ERR_RANGE;
        auto& link = DeviceLink::instance();
        if (int32_t state = link.startSockets(); state != KLTCP_OK) return state;
        auto& sockets = link.socketBinding();
        if (sockets.gethostname(buffer, bufferLength) == 0) return KLTCP_OK;
        const int32_t code = link.sockets().lastErrorCode();
        // The buffer is emptied after a failure only when it has at least one byte.
        if (bufferLength > 0) buffer[0] = '\0';
        // The socket library reports a buffer too short for the host name as WSAEFAULT; that
        // becomes `KLTCP_ERR_BUFSIZE`, and other codes pass unchanged.
        return code == KLTCP_SOCKET_ERROR(WSAEFAULT) ? KLTCP_ERR_BUFSIZE : code;
    });
}

extern "C" KLTCP_API int32_t KLTCP_IsPCIPAddress(uint32_t addressNet) {
    // An exception here, like "not a PC address", gives 0.
    return guardedYesNo([&] { return DeviceLink::instance().net().isPcAddress(addressNet); });
}

extern "C" KLTCP_API int32_t KLTCP_GetAdapterInfo(uint32_t connection, uint32_t* addressNet, uint8_t* dhcp) {
    return guardedYesNo([&] {
        // Missing output pointers simply give 0, with no error code.
        if (addressNet == nullptr || dhcp == nullptr) return false;
        const std::optional<ws_sockaddr_in> local = connectionAddress(connection, false);
        if (!local) return false;
        // The connection's local address is looked up among the PC's adapter addresses. The
        // outputs are written only when it is found.
        const auto entry = DeviceLink::instance().net().addresses().find(local->sin_addr.s_addr);
        if (!entry) return false;
        *addressNet = entry->addressNet;
        *dhcp = entry->dhcp ? 1 : 0;
        return true;
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetAdapterInfoList(void* buffer, uint32_t* size) {
    return kltcp::guarded([&]() -> int32_t {
        // A null buffer passes only together with `*size` 0.
        if (size == nullptr || (buffer == nullptr && *size != 0)) return KLTCP_ERR_NULLARG;
        return DeviceLink::instance().net().addresses().copyRecords(buffer, size);
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetLocalIP(uint32_t connection, char* text) {
    // The two exports differ only in the `peer` flag.
    return connectionAddressText(connection, text, false);
}

extern "C" KLTCP_API int32_t KLTCP_GetPeerIP(uint32_t connection, char* text) {
    return connectionAddressText(connection, text, true);
}
