#include "net/registration.h"

#include <kltcp20_status.h>
#include <kvt/platform.h>

#include <algorithm>

#include "address/dotted_quad.h"

namespace kltcp {
namespace {

constexpr int MainSocketAttempts = 100;
constexpr std::uint32_t MainSocketRetryMs = 1;
// Reads of one socket in one pass, so that a flood on one socket cannot keep
// the others from being read; the wait that follows comes back at once while
// more is waiting.
constexpr int ReadsPerSocket = 64;
constexpr std::int32_t NothingWaiting = KLTCP_SOCKET_ERROR(WSAEWOULDBLOCK);

}  // namespace

Registration::Registration(RegistrationHandle handle, RegistrationId id, std::uint16_t port, WSAEVENT event,
                           SocketCalls& calls)
    : handle_(handle), id_(id), port_(port), calls_(calls), mainBound_(inetAddress(WS_INADDR_ANY, 0)), event_(event) {}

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
    if (closed_ || socketsMatch(addresses)) return;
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

std::int32_t Registration::selectReadEvents(std::vector<SOCKET>& selected) {
    calls_.binding().WSAResetEvent(event_);
    selected.clear();
    std::int32_t lastError = KLTCP_ERR_SYNC;
    auto select = [&](SOCKET socket) {
        if (calls_.binding().WSAEventSelect(socket, event_, long{WS_FD_READ}) == 0) {
            selected.push_back(socket);
        } else {
            lastError = calls_.lastErrorCode();
        }
    };
    // Per-address sockets are read first, then the main socket.
    for (const AddressSocket& entry : addressSockets_) select(entry.socket);
    if (mainSocket_ != INVALID_SOCKET) select(mainSocket_);
    return selected.empty() ? lastError : KLTCP_OK;
}

std::int32_t Registration::takeWaitingDatagram(const std::vector<SOCKET>& selected, void* buffer,
                                               std::uint16_t length, std::uint16_t* received,
                                               ws_sockaddr_in* sender) {
    // Selected sockets do not block: each is read until it has nothing left
    // (would-block). Asking first how many bytes wait does not do: for a
    // datagram socket that is the length of the first datagram, and an empty
    // one would never be taken and would keep the socket readable for ever.
    std::int32_t result = KLTCP_ERR_TIMEOUT;
    for (SOCKET socket : selected) {
        for (int reads = 0; reads < ReadsPerSocket; ++reads) {
            ws_sockaddr_in from{};
            const std::int32_t count = calls_.receiveDatagram(socket, buffer, length, from);
            if (count == NothingWaiting) break;
            if (count > 0) {
                if (received != nullptr) *received = static_cast<std::uint16_t>(count);
                if (sender != nullptr) *sender = from;
                return KLTCP_OK;
            }
            // An empty datagram carries nothing for any caller: taken and dropped.
            if (count < 0) result = count;
        }
    }
    return result;
}

std::int32_t Registration::receive(void* buffer, std::uint16_t length, std::uint16_t* received,
                                   ws_sockaddr_in* sender, std::uint32_t timeoutMs) {
    std::lock_guard socketsLock(sockets_);
    if (received != nullptr) *received = 0;
    const std::uint32_t start = GetTickCount();
    std::vector<SOCKET> selected;
    for (;;) {
        if (std::int32_t status = selectReadEvents(selected); status != KLTCP_OK) return status;
        const std::uint32_t elapsed = GetTickCount() - start;
        const std::uint32_t left = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        if (kvt_event_wait(static_cast<kvt_event_t>(event_), left) == KVT_WAIT_FAILED) return KLTCP_ERR_SYNC;
        // Datagrams that were dropped (empty ones) do not end the wait early.
        const std::int32_t result = takeWaitingDatagram(selected, buffer, length, received, sender);
        if (result != KLTCP_ERR_TIMEOUT || left == 0) return result;
    }
}

void Registration::close() {
    std::lock_guard socketsLock(sockets_);
    closed_ = true;
    closeSockets();
    if (event_ != WSA_INVALID_EVENT) calls_.binding().WSACloseEvent(event_);
    event_ = WSA_INVALID_EVENT;
}

}  // namespace kltcp
