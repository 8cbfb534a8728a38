// Exports: connections to devices and the transfers on them.
#include <kltcp20.h>

#include <cstddef>

#include "connection/connection_context.h"
#include "connection/connection_settings.h"
#include "connection/connection_owner.h"
#include "exports/export_guard.h"
#include "lifecycle/device_link.h"

namespace {

// Keeps the internal default response timeout equal to the published one, so the two cannot drift
// apart.
static_assert(kltcp::DefaultResponseTimeoutMs == KLTCP_DEFAULT_RESPONSE_TIMEOUT_MS);
// KLTCP_BUFFER must match WSABUF field by field, so NetSendMultipleBuffers can pass the caller's
// array on as WSABUF without copying.
static_assert(sizeof(KLTCP_BUFFER) == sizeof(WSABUF) &&
              offsetof(KLTCP_BUFFER, len) == offsetof(WSABUF, len) &&
              offsetof(KLTCP_BUFFER, buf) == offsetof(WSABUF, buf));

}  // namespace

extern "C" KLTCP_API int32_t NetCall(uint32_t registration, const char* deviceName, const char* portText,
                                     uint32_t* connection) {
    return kltcp::guarded([&]() -> int32_t {
        // The output is reset before any check, so every failure, including the null-argument
        // ones, leaves KLTCP_NO_CONNECTION in it.
        if (connection != nullptr) *connection = KLTCP_NO_CONNECTION;
        if (deviceName == nullptr || portText == nullptr || connection == nullptr) return KLTCP_ERR_NULLARG;
        // Sockets are started before each call, and a failure to start them is returned as is.
        if (const int32_t state = kltcp::DeviceLink::instance().startSockets(); state != KLTCP_OK)
            return state;
        return kltcp::deviceCaller().call(registration, deviceName, portText, connection);
    });
}

extern "C" KLTCP_API int32_t KLTCP_Call(uint32_t registration, const char* deviceName, const char* portText,
                                        uint32_t* connection) {
    // Checks only the device name, then delegates; NetCall repeats all the checks and resets the
    // output.
    if (deviceName == nullptr) return KLTCP_ERR_NULLARG;
    return NetCall(registration, deviceName, portText, connection);
}

extern "C" KLTCP_API int32_t NetHangup(uint32_t connection) {
    // Same close as KLTCP_Hangup except that Notify::Nobody is passed instead of NetworkAccess.
    return kltcp::guarded([&] { return kltcp::ConnectionOwner::instance().close(connection, kltcp::ConnectionOwner::Notify::Nobody); });
}

extern "C" KLTCP_API int32_t KLTCP_Hangup(uint32_t connection) {
    return kltcp::guarded([&] { return kltcp::ConnectionOwner::instance().close(connection, kltcp::ConnectionOwner::Notify::NetworkAccess); });
}

extern "C" KLTCP_API int32_t NetSend(uint32_t connection, const void* data, uint32_t length) {
    // No argument checks happen here; they are left to connectionIo.
    return kltcp::guarded([&] { return kltcp::connectionIo().send(connection, data, length); });
}

extern "C" KLTCP_API int32_t NetSendMultipleBuffers(uint32_t connection, uint32_t count,
                                                    const KLTCP_BUFFER* buffers) {
    return kltcp::guarded([&]() -> int32_t {
        // A zero count succeeds before the array is looked at, so a null array is accepted with
        // zero buffers.
        if (count == 0) return KLTCP_OK;
        if (buffers == nullptr) return KLTCP_ERR_NULLARG;
        for (uint32_t i = 0; i < count; ++i) {
            // Every entry is checked before anything is sent, so a bad entry rejects the whole
            // call rather than a tail of it.
            if (buffers[i].buf == nullptr && buffers[i].len != 0) return KLTCP_ERR_NULLARG;
        }
        return kltcp::connectionIo().sendBuffers(connection, count, reinterpret_cast<const WSABUF*>(buffers));
    });
}

extern "C" KLTCP_API int32_t NetReceive(uint32_t connection, void* buffer, uint32_t length,
                                        uint32_t* received, uint32_t timeoutMs) {
    return kltcp::guarded(
        [&] { return kltcp::connectionIo().receive(connection, buffer, length, received, timeoutMs); });
}

extern "C" KLTCP_API int32_t NetReceiveExact(uint32_t connection, void* buffer, uint32_t length,
                                             uint32_t timeoutMs) {
    return kltcp::guarded([&]() -> int32_t {
        // A null buffer is accepted only for a zero length; the plain receive leaves all checks to
        // connectionIo.
        if (length != 0 && buffer == nullptr) return KLTCP_ERR_NULLARG;
        return kltcp::connectionIo().receiveExact(connection, buffer, length, timeoutMs);
    });
}

extern "C" KLTCP_API void KLTCP_SetCooperationMode(uint8_t enabled, uint32_t intervalMs, uint32_t pauseMs,
                                                   int32_t reserved, uint32_t responseTimeoutMs) {
    // Runs outside guarded because it returns nothing. Any nonzero `enabled` turns the mode on.
    kltcp::setCooperationMode({enabled != 0, intervalMs, pauseMs}, reserved, responseTimeoutMs);
}
