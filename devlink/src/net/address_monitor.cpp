/*
 * Runs a thread that, pass by pass, opens a UDP socket, requests an address-list change
 * notification on it, and calls the rescan callback once the request is pending. It then waits in
 * 100-ms steps until the event fires or the stop flag is set. If a step fails, the thread pauses
 * 100 ms before the next pass.
 */
#include "net/address_monitor.h"

#include <kvt/platform.h>

#include <system_error>

namespace kltcp {
namespace {

constexpr std::uint32_t StepMs = 100;

}  // namespace

AddressMonitor::AddressMonitor(SocketCalls& calls, Rescan rescan)
    : calls_(calls), rescan_(std::move(rescan)) {}

AddressMonitor::~AddressMonitor() {
    stop();
}

bool AddressMonitor::start() {
    // A second start while the thread runs does nothing; clearing the flag lets a thread started
    // after stop keep running.
    if (thread_.joinable()) return true;
    stopFlag_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void AddressMonitor::stop() {
    if (!thread_.joinable()) return;
    stopFlag_ = true;
    thread_.join();
}

void AddressMonitor::run() {
    while (!stopFlag_) pass();
}

void AddressMonitor::pause() {
    if (!stopFlag_) Sleep(StepMs);
}

void AddressMonitor::pass() {
    SocketBinding& sockets = calls_.binding();
    SOCKET socket = calls_.openUdp();
    if (socket == INVALID_SOCKET) {
        pause();
        return;
    }
    WSAEVENT event = sockets.WSACreateEvent();
    // The request stays pending until the address list changes or the socket
    // is closed; the overlapped record must live until then.
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD returned = 0;
    const bool pending =
        event != WSA_INVALID_EVENT &&
        sockets.WSAIoctl(socket, DWORD{WS_SIO_ADDRESS_LIST_CHANGE}, nullptr, DWORD{0}, nullptr, DWORD{0},
                         &returned, &overlapped, nullptr) == SOCKET_ERROR &&
        sockets.WSAGetLastError() == WSA_IO_PENDING;
    if (pending) {
        // The rescan runs only after the request is pending, so a change during the rescan still
        // signals the event.
        rescan_(stopFlag_);
        while (!stopFlag_) {
            const std::uint32_t waited = kvt_event_wait(static_cast<kvt_event_t>(event), StepMs);
            if (waited != KVT_WAIT_TIMEOUT) break;
        }
    }
    calls_.close(socket);
    if (event != WSA_INVALID_EVENT) sockets.WSACloseEvent(event);
    if (!pending) pause();
}

}  // namespace kltcp
