/*
 * Opens one TCP socket, tries the address sources in turn on it until a connect succeeds, and
 * hands the socket to services_.adopt. Search carries one call's state between the steps: the
 * port, the last failure, which remembered sources were tried, the connected address and a
 * fallback. On failure the socket is closed here and a last known address that was tried is
 * forgotten.
 */
#include "connection/device_call.h"

#include <kltcp20_status.h>

#include "base/address_text.h"
#include "base/device_name.h"
#include "net/port_text.h"
#include "net/socket_calls.h"

namespace kltcp {

// result keeps the latest connect failure, or KLTCP_ERR_UNRESOLVED when no source gave an address
// at all.
struct DeviceCaller::Search {
    SOCKET socket = INVALID_SOCKET;
    std::uint16_t port = 0;
    std::int32_t result = KLTCP_ERR_UNRESOLVED;
    bool triedLastKnown = false;
    bool hasAlias = false;
    std::uint32_t connectedNet = 0;
    // The first remembered address where a device of another name answered.
    std::optional<std::uint32_t> fallback;
};

bool DeviceCaller::setOption(SOCKET socket, int level, int option, std::uint32_t value) {
    return services_.sockets.setsockopt(socket, level, option, reinterpret_cast<const char*>(&value),
                                        static_cast<int>(sizeof value)) == 0;
}

SOCKET DeviceCaller::openSocket(std::int32_t& status) {
    SocketBinding& sockets = services_.sockets;
    const SOCKET socket = sockets.socket(WS_AF_INET, WS_SOCK_STREAM, WS_IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        status = KLTCP_SOCKET_ERROR(sockets.WSAGetLastError());
        return INVALID_SOCKET;
    }
    // Small pieces leave at once: requests are short and answers awaited.
    const bool configured = setOption(socket, WS_SOL_SOCKET, WS_SO_SNDBUF, SendBufferBytes) &&
                            setOption(socket, WS_IPPROTO_TCP, WS_TCP_NODELAY, 1) &&
                            setOption(socket, WS_SOL_SOCKET, WS_SO_SNDTIMEO, services_.sendTimeoutMs) &&
                            setOption(socket, WS_SOL_SOCKET, WS_SO_RCVTIMEO, ConnectionReceiveTimeoutMs);
    // When any option fails, the socket is closed and status carries the socket library's error
    // for that failure.
    if (!configured) {
        status = KLTCP_SOCKET_ERROR(sockets.WSAGetLastError());
        sockets.closesocket(socket);
        return INVALID_SOCKET;
    }
    return socket;
}

bool DeviceCaller::tryConnect(Search& search, std::optional<std::uint32_t> addressNet) {
    if (!addressNet) return false;
    const ws_sockaddr_in address = inetAddress(*addressNet, search.port);
    if (services_.sockets.connect(search.socket, reinterpret_cast<const ws_sockaddr*>(&address),
                                  static_cast<int>(sizeof address)) == 0) {
        search.connectedNet = *addressNet;
        return true;
    }
    const int error = services_.sockets.WSAGetLastError();
    // A connect time-out gets its own code and other errors are wrapped as socket errors; each
    // failure overwrites the one before, so the call reports the failure of the last source it
    // tried.
    search.result = error == WSAETIMEDOUT ? KLTCP_ERR_CONNTIMEOUT : KLTCP_SOCKET_ERROR(error);
    return false;
}

bool DeviceCaller::tryChecked(RegistrationHandle registration, const std::string& name, Search& search,
                              std::optional<std::uint32_t> addressNet) {
    if (!addressNet) return false;
    // Named connects at once; OtherName only records the first such address as the fallback;
    // Silent connects unless a fallback already exists.
    switch (services_.checkName(registration, *addressNet, name)) {
        case NameCheck::Named:
            return tryConnect(search, addressNet);
        case NameCheck::OtherName:
            if (!search.fallback) search.fallback = addressNet;
            return false;
        case NameCheck::Silent:
            // Only the named device replaces a fallback.
            return !search.fallback && tryConnect(search, addressNet);
    }
    return false;
}

bool DeviceCaller::searchAndConnect(RegistrationHandle registration, const std::string& name,
                                    Search& search) {
    const ResolverEntry entry = services_.resolver.entryOf(name);
    // triedLastKnown makes a failed call forget this address.
    if (const auto lastKnown = literalAddress(entry.lastKnownIp)) {
        search.triedLastKnown = true;
        if (tryChecked(registration, name, search, lastKnown)) return true;
    }
    if (!entry.alias.empty()) {
        search.hasAlias = true;
        // An alias that is an address text is used as it is; otherwise it is resolved as a host
        // name.
        const auto aliasAddress = literalAddress(entry.alias);
        if (tryChecked(registration, name, search, aliasAddress ? aliasAddress : services_.resolveHost(entry.alias)))
            return true;
    }
    // The name's own host-name resolution is taken as it is (the caller may
    // have passed an address text or a host name), unless a remembered
    // address already holds another device: then it too must carry the name.
    if (const auto host = services_.resolveHost(name)) {
        // Example: the last known address answered with another name, so fallback is set; the
        // name's host address is then connected only when its status request reports the named
        // device.
        if (search.fallback ? tryChecked(registration, name, search, host) : tryConnect(search, host)) return true;
    }
    // The broadcast's answer carries the name.
    if (tryConnect(search, services_.adminAddress(registration, name))) return true;
    // Reached only when every source failed; an empty fallback returns false without a connect,
    // which keeps search.result.
    return tryConnect(search, search.fallback);
}

std::int32_t DeviceCaller::call(RegistrationHandle registration, const char* deviceName, const char* portText,
                                ConnectionHandle* connection) {
    // Set first so that every failure leaves NoConnection whenever a pointer is given.
    if (connection != nullptr) *connection = NoConnection;
    if (deviceName == nullptr || portText == nullptr || connection == nullptr) return KLTCP_ERR_NULLARG;
    const std::string name = requestedName(deviceName);

    Search search;
    std::int32_t status = KLTCP_OK;
    search.socket = openSocket(status);
    if (search.socket == INVALID_SOCKET) return status;
    search.port = portFromText(portText, services_.sockets);

    if (!searchAndConnect(registration, name, search)) {
        services_.sockets.closesocket(search.socket);
        // The stored address no longer answers: the next call resolves afresh.
        if (search.triedLastKnown) services_.resolver.forgetLastKnownIp(name);
        return search.result;
    }
    // Only names with an alias store the connected address, whichever source found it.
    if (search.hasAlias) services_.resolver.updateLastKnownIp(name, addressText(search.connectedNet));
    // A failed adopt leaves the socket with this call, so it is closed here before the code is
    // returned.
    if (const std::int32_t adopted = services_.adopt(registration, search.socket, name); adopted != KLTCP_OK) {
        services_.sockets.closesocket(search.socket);
        return adopted;
    }
    *connection = search.socket;
    return KLTCP_OK;
}

}  // namespace kltcp
