/*
 * Opens a session to a device by connection type. Types 3 and 4 use the port the device reports in
 * its status record and hold the process's open mutex; types 2 and 5 use the port registered with
 * the device link. Both paths query the status first. openSession then calls the device and
 * requests the connection type, which is zeroed when the record's word at 102 is 0. On success it
 * registers the session in the device directory. The status block is cleared and preset to
 * ETHER_ERR_ARG before either path runs.
 */
#include "sessions/connection_opener.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "directory/device_directory.h"
#include "frame/process_state.h"
#include "sessions/open_mutex.h"
#include "sessions/settings_access.h"
#include "sessions/status_query.h"

namespace netvan {

namespace {

constexpr std::uint32_t kStatusTries = 3;
constexpr std::uint32_t kStatusTryMs = 1500;
constexpr std::size_t kPortOffset = 98;
constexpr std::size_t kConnectionTypeWordOffset = KLTCP_STATUS_ATTACH_FLAG;  // 102
constexpr std::size_t kPortTextSize = 32;

// Reads a little-endian 16-bit word, so the bytes 0x34, 0x12 give 0x1234.
std::uint16_t wordAt(const std::uint8_t* record, std::size_t offset) {
    return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

// A device that shows no connection-type support gets no connection type.
std::int32_t effectiveType(const std::uint8_t* record, std::int32_t connectionType) {
    // A zero word at offset 102 makes the type 0, so openSession skips the type request.
    return wordAt(record, kConnectionTypeWordOffset) == 0 ? 0 : connectionType;
}

std::int32_t requestType(std::int32_t session, ETHER_CONNECT_STATUS_BLOCK* block, std::int32_t type) {
    return KLTCP_SetConnectionType(static_cast<std::uint32_t>(session), block, static_cast<std::uint32_t>(type),
                                   nullptr);
}

// Connects at `address`, asks for the connection type (retrying a log-in once
// with the saved password) and records the session.
std::int32_t openSession(std::uint32_t registration, const std::uint8_t* record, std::int32_t type,
                         const char* address, std::int32_t* sessionOut, ETHER_CONNECT_STATUS_BLOCK* block) {
    const std::string name = recordDeviceName(record);
    std::uint32_t connection = static_cast<std::uint32_t>(kNoSession);
    // sessionOut receives the connection number even when the call fails; the error paths below
    // reset it.
    std::int32_t result = KLTCP_Call(registration, name.c_str(), address, &connection);
    *sessionOut = static_cast<std::int32_t>(connection);
    if (result == 0 && type != 0) {
        result = requestType(*sessionOut, block, type);
        // Only a log-in refusal is retried, only once, and only when a saved password exists.
        if (result == KLTCP_ERR_LOGIN) {
            const std::string password = savedPassword(name);
            if (!password.empty()) {
                KLTCP_SetDevicePassword(name.c_str(), password.c_str());
                result = requestType(*sessionOut, block, type);
            }
        }
        if (result != 0) {
            NetHangup(static_cast<std::uint32_t>(*sessionOut));  // no call-back: nothing was recorded
            *sessionOut = kNoSession;
            // A refused type whose result is not an error still drops the session, but it falls
            // through and that result is returned.
            if (isError(result)) return result;
        }
    }
    // This also catches a failed KLTCP_Call when no type was requested.
    if (isError(result)) {
        *sessionOut = kNoSession;
        return result;
    }
    // A result of -10000 or below after the connection type was refused
    // leaves no session to record.
    if (*sessionOut != kNoSession) deviceDirectory().registerSession(name, *sessionOut);
    return result;
}

std::int32_t openAtReportedPort(std::uint32_t registration, const char* deviceName, std::int32_t type,
                                std::int32_t* sessionOut, ETHER_CONNECT_STATUS_BLOCK* block) {
    std::uint8_t record[KLTCP_STATUS_RECORD_SIZE] = {};
    OpenMutex& mutex = openMutex();
    // Waits at most kOpenMutexWaitMs (2000 ms). Every outcome other than Acquired gives
    // ETHER_ERR_NOSTART without holding the mutex.
    switch (mutex.acquire(kOpenMutexWaitMs)) {
        case OpenMutex::Wait::Acquired:
            break;
        default:
            return ETHER_ERR_NOSTART;
    }
    // A scope guard that releases the mutex on every return below, the status failure included.
    struct Release {
        OpenMutex& mutex;
        ~Release() { mutex.release(); }
    } release{mutex};
    // Three tries of 1500 ms each. Any non-zero result, not only an error, is returned as it is.
    if (const std::int32_t r = queryStatus(registration, deviceName, record, kStatusTries, kStatusTryMs, nullptr);
        r != 0) {
        return r;
    }
    char port[kPortTextSize];
    // The reported port word, for example 8001, is written as the decimal text "8001".
    std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(wordAt(record, kPortOffset)));
    return openSession(registration, record, effectiveType(record, type), port, sessionOut, block);
}

// Unlike types 3 and 4, this path runs without the open mutex.
std::int32_t openAtRegisteredPort(std::uint32_t registration, const char* deviceName, std::int32_t type,
                                  std::int32_t* sessionOut, ETHER_CONNECT_STATUS_BLOCK* block) {
    std::uint8_t record[KLTCP_STATUS_RECORD_SIZE] = {};
    if (const std::int32_t r = queryStatus(registration, deviceName, record, kStatusTries, kStatusTryMs, nullptr);
        r != 0) {
        return r;
    }
    char port[kPortTextSize] = {};  // the device link writes at most 6 bytes
    KLTCP_GetRegisteredPort(registration, port);
    return openSession(registration, record, effectiveType(record, type), port, sessionOut, block);
}

}  // namespace

std::int32_t openConnection(std::uint32_t registration, const char* deviceName, std::int32_t connectionType,
                            std::int32_t* sessionOut, ETHER_CONNECT_STATUS_BLOCK* statusBlockOut) {
    // Null outputs are refused before anything is written.
    if (sessionOut == nullptr || statusBlockOut == nullptr) return ETHER_ERR_NULLARG;
    *sessionOut = kNoSession;
    std::memset(statusBlockOut, 0, sizeof *statusBlockOut);
    statusBlockOut->result = ETHER_ERR_ARG;  // -4: the device gave no answer code
    // A null name is refused only after the outputs are reset, so the caller still sees kNoSession
    // and ETHER_ERR_ARG.
    if (deviceName == nullptr) return ETHER_ERR_NULLARG;
    switch (connectionType) {
        case 3:
        case 4:
            return openAtReportedPort(registration, deviceName, connectionType, sessionOut, statusBlockOut);
        case 2:
        case 5:
            return openAtRegisteredPort(registration, deviceName, connectionType, sessionOut, statusBlockOut);
        // Any other type, 0 and 1 included, is refused with ETHER_ERR_NOSTART.
        default:
            return ETHER_ERR_NOSTART;
    }
}

void hangUpSession(std::int32_t session) { KLTCP_Hangup(static_cast<std::uint32_t>(session)); }

}  // namespace netvan
