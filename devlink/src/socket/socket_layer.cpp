#include "socket/socket_layer.h"

#include <kltcp20_status.h>

#include <algorithm>
#include <array>

namespace kltcp {
namespace {

constexpr WORD RequestedVersion = 0x0202;

// The socket library information block handed to start-up: 400 bytes on the
// original 32-bit platform, a little more with 64-bit pointers.
constexpr std::size_t StartupBlockSize = std::max<std::size_t>(400, sizeof(WSADATA));

}  // namespace

SocketLayer::SocketLayer(SocketBinding& binding, SocketLayerHooks hooks)
    : binding_(binding), hooks_(std::move(hooks)), state_(KLTCP_ERR_NOTSTARTED) {}

SocketLayer::~SocketLayer() { shutDown(); }

std::int32_t SocketLayer::startUp() {
    if (std::int32_t state = state_.load(); state != KLTCP_ERR_NOTSTARTED) return state;
    std::lock_guard lock(startMutex_);
    if (std::int32_t state = state_.load(); state != KLTCP_ERR_NOTSTARTED) return state;

    // Nothing may run against an absent library or an empty slot: a library
    // that lacks a function the device link uses is not started at all.
    if (!binding_.bindAll()) {
        state_ = KLTCP_ERR_NOSOCKETLIB;
        return state_;
    }

    alignas(WSADATA) std::array<unsigned char, StartupBlockSize> block{};
    auto* data = reinterpret_cast<WSADATA*>(block.data());
    std::int32_t result = binding_.WSAStartup(RequestedVersion, data);
    if (result != 0) {
        state_ = result;
        return result;
    }
    if ((data->wVersion & 0xFF) != 2 || (data->wVersion >> 8) != 2) {
        binding_.WSACleanup();
        state_ = KLTCP_ERR_VERSION;
        return state_;
    }
    state_ = hooks_.startNetManager ? hooks_.startNetManager() : KLTCP_OK;
    return state_;
}

void SocketLayer::shutDown() {
    std::lock_guard lock(startMutex_);
    if (shutDown_) return;
    shutDown_ = true;
    if (hooks_.stopNetManager) hooks_.stopNetManager();
    if (state_ == KLTCP_OK) binding_.WSACleanup();
    state_ = KLTCP_ERR_SYNC;
}

std::int32_t SocketLayer::lastErrorCode() {
    if (binding_.resolve(SocketFunction::WSAGetLastError) == nullptr) return 6600;
    return KLTCP_SOCKET_ERROR(binding_.WSAGetLastError());
}

}  // namespace kltcp
