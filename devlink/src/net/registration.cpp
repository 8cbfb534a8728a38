#include "net/registration.h"

#include <kltcp20_status.h>
#include <kvt/platform.h>

#include <algorithm>

#include "address/dotted_quad.h"

namespace kltcp {
namespace {

constexpr int MainSocketAttempts = 100;
constexpr std::uint32_t MainSocketRetryMs = 1;
// A socket that keeps failing to hand over its waiting datagram is given up
// after this many tries, so that a receive cannot spin for ever.
constexpr int ReceiveTriesPerSocket = 16;

}  // namespace

Registration::Registration(RegistrationHandle handle, std::uint16_t port, WSAEVENT event, SocketCalls& calls)
    : handle_(handle), port_(port), calls_(calls), mainBound_(inetAddress(WS_INADDR_ANY, 0)), event_(event) {}

Registration::~Registration() {
    close();
}

bool Registration::socketsMatch(const std::vector<LocalAddress>& addresses) const {
    return mainSocket_ != INVALID_SOCKET &&
           std::equal(
               addressSockets_.begin(), addressSockets_.end(), addresses.begin(), addresses.end(),
               [](const AddressSocket& open, const LocalAddress& wanted) { return open.address == wanted; });
}

void Registration::closeSockets() {
    calls_.close(mainSocket_);
    mainSocket_ = INVALID_SOCKET;
    for (const AddressSocket& entry : addressSockets_) calls_.close(entry.socket);
    addressSockets_.clear();
    mainBound_.sin_port = 0;
}

bool Registration::bindMainSocket(std::uint16_t port) {
    SOCKET socket = calls_.openUdp();
    if (socket == INVALID_SOCKET) return false;
    std::optional<ws_sockaddr_in> bound;
    if (calls_.bindTo(socket, inetAddress(WS_INADDR_ANY, port)) && calls_.enableBroadcast(socket)) {
        bound = calls_.localAddress(socket);
    }
    if (!bound) {
        calls_.close(socket);
        return false;
    }
    mainSocket_ = socket;
    mainBound_.sin_port = bound->sin_port;
    return true;
}

void Registration::openMainSocket(std::uint16_t preferredPort) {
    // The port learnt before is kept where possible, so that answers to
    // requests sent before a re-open still reach the registration.
    if (preferredPort != 0 && bindMainSocket(preferredPort)) return;
    bindMainSocket(0);
}

void Registration::openSockets(const std::vector<LocalAddress>& addresses) {
    std::lock_guard socketsLock(sockets_);
    if (socketsMatch(addresses)) return;
    const std::uint16_t learntPort = portHostFromNet(mainBound_.sin_port);
    closeSockets();
    openMainSocket(learntPort);

    const std::uint16_t localPort = portHostFromNet(mainBound_.sin_port);
    for (const LocalAddress& address : addresses) {
        SOCKET socket = calls_.openUdp();
        if (socket == INVALID_SOCKET) continue;
        const ws_sockaddr_in bound = inetAddress(address.addressNet, localPort);
        if (!calls_.enableAddressReuse(socket) || !calls_.bindTo(socket, bound) ||
            !calls_.enableBroadcast(socket)) {
            calls_.close(socket);
            continue;
        }
        addressSockets_.push_back({bound, address.maskNet, socket, address});
    }
}

void Registration::recreateMainSocket() {
    calls_.close(mainSocket_);
    mainSocket_ = INVALID_SOCKET;
    for (int attempt = 0; attempt < MainSocketAttempts; ++attempt) {
        if (attempt > 0) Sleep(MainSocketRetryMs);
        SOCKET socket = calls_.openUdp();
        if (socket == INVALID_SOCKET) continue;
        calls_.enableAddressReuse(socket);
        calls_.enableBroadcast(socket);
        if (calls_.bindTo(socket, mainBound_)) {
            mainSocket_ = socket;
            return;
        }
        calls_.close(socket);
    }
}

std::int32_t Registration::broadcast(const void* data, std::uint32_t length, bool mainSocketAllowed) {
    std::lock_guard socketsLock(sockets_);
    const ws_sockaddr_in destination = inetAddress(WS_INADDR_BROADCAST, port_);
    if (mainSocketAllowed && !perAddressSending_) {
        recreateMainSocket();
        return calls_.sendDatagram(mainSocket_, data, length, destination);
    }
    if (addressSockets_.empty()) return KLTCP_ERR_SYNC;
    std::int32_t result = KLTCP_OK;
    for (const AddressSocket& entry : addressSockets_) {
        result = calls_.sendDatagram(entry.socket, data, length, destination);
    }
    return result;
}

std::int32_t Registration::sendTo(const ws_sockaddr_in& destination, const void* data, std::uint32_t length) {
    std::lock_guard socketsLock(sockets_);
    recreateMainSocket();
    return calls_.sendDatagram(mainSocket_, data, length, destination);
}

std::int32_t Registration::selectReadEvents() {
    calls_.binding().WSAResetEvent(event_);
    int selected = 0;
    std::int32_t lastError = KLTCP_ERR_SYNC;
    auto select = [&](SOCKET socket) {
        if (calls_.binding().WSAEventSelect(socket, event_, long{WS_FD_READ}) == 0) {
            ++selected;
        } else {
            lastError = calls_.lastErrorCode();
        }
    };
    if (mainSocket_ != INVALID_SOCKET) select(mainSocket_);
    for (const AddressSocket& entry : addressSockets_) select(entry.socket);
    return selected > 0 ? KLTCP_OK : lastError;
}

std::int32_t Registration::takeWaitingDatagram(void* buffer, std::uint16_t length, std::uint16_t* received,
                                               ws_sockaddr_in* sender) {
    std::vector<SOCKET> order;
    for (const AddressSocket& entry : addressSockets_) order.push_back(entry.socket);
    if (mainSocket_ != INVALID_SOCKET) order.push_back(mainSocket_);

    std::int32_t result = KLTCP_ERR_TIMEOUT;
    for (SOCKET socket : order) {
        for (int tries = 0; tries < ReceiveTriesPerSocket; ++tries) {
            if (calls_.pendingBytes(socket) == 0) {
                result = KLTCP_ERR_TIMEOUT;
                break;
            }
            ws_sockaddr_in from{};
            const std::int32_t count = calls_.receiveDatagram(socket, buffer, length, from);
            if (count >= 0) {
                if (received != nullptr) *received = static_cast<std::uint16_t>(count);
                if (sender != nullptr) *sender = from;
                return KLTCP_OK;
            }
            result = count;
        }
    }
    return result;
}

std::int32_t Registration::receive(void* buffer, std::uint16_t length, std::uint16_t* received,
                                   ws_sockaddr_in* sender, std::uint32_t timeoutMs) {
    std::lock_guard socketsLock(sockets_);
    if (received != nullptr) *received = 0;
    if (std::int32_t selected = selectReadEvents(); selected != KLTCP_OK) return selected;
    if (kvt_event_wait(static_cast<kvt_event_t>(event_), timeoutMs) == KVT_WAIT_FAILED) return KLTCP_ERR_SYNC;
    return takeWaitingDatagram(buffer, length, received, sender);
}

bool Registration::hangUp(ConnectionHandle connection) {
    auto it = std::find(connections_.begin(), connections_.end(), connection);
    if (it == connections_.end()) return false;
    calls_.shutDownAndClose(connection);
    connections_.erase(it);
    return true;
}

void Registration::close() {
    std::lock_guard socketsLock(sockets_);
    closeSockets();
    for (ConnectionHandle connection : connections_) calls_.shutDownAndClose(connection);
    connections_.clear();
    if (event_ != WSA_INVALID_EVENT) calls_.binding().WSACloseEvent(event_);
    event_ = WSA_INVALID_EVENT;
}

}  // namespace kltcp
