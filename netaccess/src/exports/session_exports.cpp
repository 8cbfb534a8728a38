// Exports: opening, closing and checking sessions.
#include <netvan20.h>

#include <algorithm>
#include <vector>

#include "frame/export_guard.h"
#include "frame/process_state.h"
#include "netbios/netbios_transport.h"
#include "sessions/connection_opener.h"
#include "sessions/session_set.h"
#include "sessions/status_query.h"

namespace {

using netvan::isError;

constexpr std::int32_t kOpenType = 2;
constexpr std::int32_t kMonitorType = 4;
constexpr std::int32_t kHangupAgainCode = 24;  // NetBIOS: session ended abnormally
constexpr std::uint32_t kStatusTries = 3;
constexpr std::uint32_t kStatusTryMs = 1500;
constexpr std::uint32_t kDebugAddress = 0x420120;
constexpr std::int32_t kDebugMaxWords = 3650;

std::uint8_t low8(std::int32_t session) { return static_cast<std::uint8_t>(session & 0xFF); }

// A failed transfer: an error code, or a NetBIOS return code.
bool failed(std::int32_t result) { return result != 0 && result > -10000; }

std::int32_t closeNetbios(std::int32_t session) {
    std::int32_t result = netvan::netbios().hangUp(low8(session));
    if (result == kHangupAgainCode) {
        netvan::netbios().hangUp(low8(session));
        result = ETHER_OK;
    }
    return result;
}

}  // namespace

// Hands every argument to netvan::openConnection unchanged and returns its result through
// netvan::guarded; no argument is checked here.
extern "C" NETVAN20_API int32_t Ether_OpenConnection(uint32_t registrationHandle, const char* deviceName,
                                                     int32_t connectionType, int32_t* sessionOut,
                                                     ETHER_CONNECT_STATUS_BLOCK* statusBlockOut) {
    return netvan::guarded([&] {
        return netvan::openConnection(registrationHandle, deviceName, connectionType, sessionOut, statusBlockOut);
    });
}

// Returns either a session handle or an error code in the same value. On NetBIOS a nonzero call
// code is negated, so code 5 comes back as -5. On TCP/IP an error in the status block hangs the
// new session up and returns that error, except ETHER_ERR_ARG, which keeps the session.
extern "C" NETVAN20_API int32_t Ether_Open(const char* deviceName) {
    if (deviceName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&]() -> int32_t {
        if (!netvan::tcpIpSelected()) {
            std::int32_t session = -1;
            const std::int32_t result = netvan::netbios().call(deviceName, session);
            return result == 0 ? session : -result;
        }
        // User class 64, as stored by Ether_SetUserID, opens a monitor connection; every other
        // class opens the normal type.
        const std::int32_t type = netvan::processState().userClass.load(std::memory_order_relaxed) == 64
                                      ? kMonitorType
                                      : kOpenType;
        std::int32_t session = -1;
        ETHER_CONNECT_STATUS_BLOCK block;
        const std::int32_t result = netvan::openConnection(netvan::registration(), deviceName, type, &session, &block);
        // When openConnection itself fails, no hang-up is done and its code is returned as is.
        if (result != 0) return result;
        if (isError(block.result) && block.result != ETHER_ERR_ARG) {
            netvan::hangUpSession(session);
            return block.result;
        }
        return session;
    });
}

// *sessionOut is set to -1 before deviceName is checked, so a null name still leaves -1 there.
// ETHER_ERR_ARG in the block is reported as ETHER_OK. Any other block error hangs up and resets
// the handle to -1. A non-error block result is returned as it stands and may be nonzero.
extern "C" NETVAN20_API int32_t Ether_MonitorOpen(uint32_t registrationHandle, const char* deviceName,
                                                  int32_t* sessionOut) {
    if (sessionOut == nullptr) return ETHER_ERR_NULLARG;
    *sessionOut = -1;
    if (deviceName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&]() -> int32_t {
        ETHER_CONNECT_STATUS_BLOCK block;
        const std::int32_t result =
            netvan::openConnection(registrationHandle, deviceName, kMonitorType, sessionOut, &block);
        if (result != 0) return result;
        if (block.result == ETHER_ERR_ARG) return ETHER_OK;
        if (isError(block.result)) {
            netvan::hangUpSession(*sessionOut);
            *sessionOut = -1;
            return block.result;
        }
        return block.result;
    });
}

// The session leaves the session set first. On NetBIOS the hang-up result from closeNetbios is
// returned; on TCP/IP the result is always ETHER_OK.
extern "C" NETVAN20_API int32_t Ether_Close(int32_t session) {
    return netvan::guarded([&]() -> int32_t {
        if (netvan::sessionSetUser()) netvan::sessionSet().remove(session);
        if (!netvan::tcpIpSelected()) return closeNetbios(session);
        netvan::hangUpSession(session);
        return ETHER_OK;
    });
}

// Only hangs up: the session set is not touched and the protocol is not consulted.
extern "C" NETVAN20_API int32_t Ether_MonitorClose(int32_t session) {
    return netvan::guarded([&]() -> int32_t {
        netvan::hangUpSession(session);
        return ETHER_OK;
    });
}

// deviceName is needed only on the NetBIOS path. A null name there returns ETHER_ERR_NULLARG after
// the session has already left the set.
extern "C" NETVAN20_API int32_t Ether_CancelSession(int32_t session, const char* deviceName) {
    return netvan::guarded([&]() -> int32_t {
        if (netvan::sessionSetUser()) netvan::sessionSet().remove(session);
        if (netvan::tcpIpSelected()) {
            netvan::hangUpSession(session);
            return ETHER_OK;
        }
        if (deviceName == nullptr) return ETHER_ERR_NULLARG;
        return netvan::netbios().cancelSession(low8(session), deviceName);
    });
}

// Both paths map "not found" outcomes to ETHER_ERR_NORACK. For TCP/IP these are a timeout or an
// unresolved name. For NetBIOS it is ETHER_ERR_ARG. Every other code passes through.
extern "C" NETVAN20_API int32_t Ether_FindRack(const char* deviceName) {
    if (deviceName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&]() -> int32_t {
        if (netvan::tcpIpSelected()) {
            const std::int32_t result =
                KLTCP_GetStatus(netvan::registration(), deviceName, nullptr, kStatusTries, kStatusTryMs, nullptr);
            return result == KLTCP_ERR_TIMEOUT || result == KLTCP_ERR_UNRESOLVED ? ETHER_ERR_NORACK : result;
        }
        std::uint8_t record[KLTCP_STATUS_RECORD_SIZE] = {};
        const std::int32_t result = netvan::netbios().getStatus(deviceName, record);
        return result == ETHER_ERR_ARG ? ETHER_ERR_NORACK : result;
    });
}

// check 0 returns ETHER_OK without any query. Otherwise the timeout is shared among tries: 1000 ms
// gives 3 tries of 333 ms, with the remainder dropped. 2 ms gives 1 try of 2 ms.
extern "C" NETVAN20_API int32_t Ether_IsDeviceReachable(uint32_t registrationHandle, const char* deviceName,
                                                        uint32_t timeoutMs, KLTCP_RESOLVE_INFO* resolveInfoOut,
                                                        uint8_t check, int32_t /*reserved*/) {
    if (check == 0) return ETHER_OK;
    return netvan::guarded([&]() -> int32_t {
        const bool split = timeoutMs >= 3;
        const std::uint32_t tries = split ? 3 : 1;
        const std::uint32_t perTry = split ? timeoutMs / 3 : timeoutMs;
        return netvan::queryStatus(registrationHandle, deviceName, nullptr, tries, perTry, resolveInfoOut);
    });
}

extern "C" NETVAN20_API int32_t Ether_GetErrorStatus(int32_t /*session*/) { return ETHER_OK; }

// Returns how many passes were started, including one that failed. With loops 5 and a write
// failing on pass 3, it returns 3. After the first read the buffer holds the data read back, so
// later writes send that.
extern "C" NETVAN20_API int32_t Ether_Debug(int32_t session, int32_t loops, int32_t words) {
    if (loops <= 0) return 0;
    return netvan::guarded([&]() -> int32_t {
        // Negative word counts become 0 and 5000 becomes 3650.
        const std::int32_t count = std::clamp(words, 0, kDebugMaxWords);
        std::vector<std::uint16_t> buffer(static_cast<std::size_t>(count), 0x5A5A);
        // A TCP/IP session handle can be above 255: only NetBIOS sessions are
        // their low 8 bits.
        const std::int32_t target = netvan::tcpIpSelected() ? session : (session & 0xFF);
        std::int32_t passes = 0;
        while (passes < loops) {
            ++passes;
            const auto length = static_cast<std::uint32_t>(count);
            // failed() lets 0 and any result of -10000 or lower continue the loop.
            if (failed(Ether_WriteBlock(target, kDebugAddress, buffer.data(), length))) break;
            if (failed(Ether_ReadBlock(target, kDebugAddress, buffer.data(), length))) break;
        }
        return passes;
    });
}

// action selects a request code by position, so action 2 sends 0x20. The session is always cut to
// its low 8 bits and sent over NetBIOS, whatever protocol is selected.
extern "C" NETVAN20_API int32_t Ether_ControlNet(int32_t session, int32_t action) {
    static constexpr std::uint16_t kCodes[] = {0x1D, 0x20, 0x21};
    if (action < 1 || action > 3) return ETHER_ERR_ARG;
    return netvan::guarded([&] {
        netvan::NetbiosRequest request;
        request.code = kCodes[action - 1];
        request.session = low8(session);
        return netvan::netbios().request(request);
    });
}
