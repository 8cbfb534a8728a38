// Exports: device search, status and administrative status, name resolver.
#include <kltcp20.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

#include "base/address_text.h"
#include "base/admin_datagram.h"
#include "base/device_name.h"
#include "discovery/device_search.h"
#include "discovery/discovery_context.h"
#include "discovery/status_lookup.h"
#include "exports/export_guard.h"
#include "lifecycle/device_link.h"

using kltcp::Discovery;

namespace {

// Pins the caller-visible record layouts: a 48-byte search entry and fixed resolve-info offsets.
static_assert(sizeof(KLTCP_SEARCH_ENTRY) == 48);
static_assert(offsetof(KLTCP_RESOLVE_INFO, source) == 40 && offsetof(KLTCP_RESOLVE_INFO, answered) == 44 &&
              offsetof(KLTCP_RESOLVE_INFO, port) == 46 && offsetof(KLTCP_RESOLVE_INFO, reserved1) == 48 &&
              offsetof(KLTCP_RESOLVE_INFO, reserved2) == 50);

// The attempts of the short status requests (KLTCP_FindRack and the like).
constexpr kltcp::Attempts ShortStatusAttempts{3, 1500};

// Copies a text into a fixed field of `fieldSize` bytes, always terminated.
void copyText(char* field, std::size_t fieldSize, std::string_view text) {
    // fieldSize must be at least 1. The text is cut to leave room for the terminator: "rack12" in
    // a 4-byte field becomes "rac".
    const std::size_t length = std::min(text.size(), fieldSize - 1);
    std::copy_n(text.begin(), length, field);
    field[length] = '\0';
}

// The status record of `name` as KLTCP_GetStatus finds it.
int32_t getStatus(uint32_t registration, const char* name, const kltcp::Attempts& attempts,
                  kltcp::DeviceStatus& status) {
    // A null name and invalid attempts are both reported as KLTCP_ERR_ARG, not KLTCP_ERR_NULLARG.
    if (name == nullptr || kltcp::checkStatusAttempts(attempts) != KLTCP_OK) return KLTCP_ERR_ARG;
    const std::string requested = kltcp::requestedName(name);
    // A name that requestedName reduces to nothing is rejected the same way as a null one.
    if (requested.empty()) return KLTCP_ERR_ARG;
    return Discovery::instance().statusLookup().getStatus(registration, requested, attempts, status);
}

void fillResolveInfo(KLTCP_RESOLVE_INFO& info, uint32_t registration, const kltcp::DeviceStatus& status) {
    // The address text is cut to the size of the info's address field.
    copyText(info.address, sizeof info.address, kltcp::addressText(status.addressNet));
    info.source = static_cast<uint32_t>(status.source);
    // answered is set only here, after a successful lookup; on failure it stays zero from the
    // reset in KLTCP_GetStatus.
    info.answered = 1;
    // The port comes from the registration, not from the status record.
    info.port = Discovery::instance().net().portOf(registration);
}

}  // namespace

extern "C" KLTCP_API int32_t KLTCP_FindAlluNodyraNames(KLTCP_SEARCH_ENTRY* entries, int32_t maxEntries,
                                                       uint32_t registration, int32_t mode) {
    // guarded may return a negative status, and max turns every failure into zero devices found.
    const int32_t found = kltcp::guarded([&]() -> int32_t {
        // A null array or a negative maximum gives zero found rather than an error code.
        if (entries == nullptr || maxEntries < 0) return 0;
        auto& discovery = Discovery::instance();
        // Each search takes the next sequence number, and any nonzero mode sets the flag.
        const kltcp::SearchParameters parameters{registration, discovery.nextSearchSequence(), mode != 0};
        return static_cast<int32_t>(kltcp::searchDevices(discovery.net(), discovery.clock(), parameters,
                                                         {entries, static_cast<std::size_t>(maxEntries)},
                                                         discovery.conflicts()));
    });
    return std::max(found, 0);
}

extern "C" KLTCP_API int32_t KLTCP_GetIPConflictInfo(uint32_t* kind, char* newName, char* newAddress,
                                                     char* knownName, char* knownAddress) {
    return kltcp::guarded([&]() -> int32_t {
        if (kind == nullptr || newName == nullptr || newAddress == nullptr || knownName == nullptr ||
            knownAddress == nullptr) {
            return KLTCP_ERR_NULLARG;
        }
        // Sockets are started before the last conflict is read, and a start failure is returned
        // unchanged.
        if (int32_t state = kltcp::DeviceLink::instance().startSockets(); state != KLTCP_OK) return state;
        const kltcp::IpConflictInfo info = Discovery::instance().conflicts().last();
        *kind = static_cast<uint32_t>(info.kind);
        copyText(newName, kltcp::DeviceNameFieldSize, info.seen.name);
        // The caller's address buffers are taken as 16 bytes each, and longer address text is cut.
        copyText(newAddress, 16, kltcp::addressText(info.seen.addressNet));
        copyText(knownName, kltcp::DeviceNameFieldSize, info.known.name);
        copyText(knownAddress, 16, kltcp::addressText(info.known.addressNet));
        return KLTCP_OK;
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetStatus(uint32_t registration, const char* name, void* statusRecord,
                                             uint32_t attempts, uint32_t timeoutMs,
                                             KLTCP_RESOLVE_INFO* resolveInfo) {
    return kltcp::guarded([&]() -> int32_t {
        // Reset first, so every failure leaves a zeroed resolve info.
        if (resolveInfo != nullptr) *resolveInfo = KLTCP_RESOLVE_INFO{};
        kltcp::DeviceStatus status;
        const int32_t code = getStatus(registration, name, {attempts, timeoutMs}, status);
        if (code != KLTCP_OK) return code;
        // The status record is optional; when given, it must hold the whole record, since its full
        // size is copied.
        if (statusRecord != nullptr) std::memcpy(statusRecord, status.record.data(), status.record.size());
        if (resolveInfo != nullptr) fillResolveInfo(*resolveInfo, registration, status);
        return KLTCP_OK;
    });
}

extern "C" KLTCP_API int32_t KLTCP_AdminGetStatus(uint32_t registration, const char* name, void* adminRecord,
                                                  uint32_t attempts, uint32_t timeoutMs) {
    return kltcp::guarded([&]() -> int32_t {
        if (name == nullptr) return KLTCP_ERR_NULLARG;
        auto& discovery = Discovery::instance();
        // The record starts zeroed and reaches the caller only on success.
        std::array<uint8_t, kltcp::AdminRecordSize> record{};
        const int32_t code = kltcp::adminStatusByName(discovery.net(), discovery.clock(), registration, name,
                                                      {attempts, timeoutMs}, record);
        if (code == KLTCP_OK && adminRecord != nullptr)
            std::memcpy(adminRecord, record.data(), record.size());
        return code;
    });
}

extern "C" KLTCP_API int32_t KLTCP_FindRack(uint32_t registration, const char* name) {
    return kltcp::guarded([&]() -> int32_t {
        kltcp::DeviceStatus status;
        const int32_t code = getStatus(registration, name, ShortStatusAttempts, status);
        // Timeout and unresolved both become KLTCP_ERR_NORACK, and other codes pass through,
        // including KLTCP_OK.
        return (code == KLTCP_ERR_TIMEOUT || code == KLTCP_ERR_UNRESOLVED) ? KLTCP_ERR_NORACK : code;
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetSoftVersion(uint32_t registration, const char* name,
                                                  uint32_t* version) {
    return kltcp::guarded([&]() -> int32_t {
        if (name == nullptr || version == nullptr) return KLTCP_ERR_NULLARG;
        kltcp::DeviceStatus status;
        const int32_t code = getStatus(registration, name, ShortStatusAttempts, status);
        if (code != KLTCP_OK) return code;
        *version = kltcp::readU32(status.record, kltcp::StatusSoftwareVersionAt);
        return KLTCP_OK;
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetConnectedPCName(uint32_t registration, const char* name, char* pcName) {
    return kltcp::guarded([&]() -> int32_t {
        if (name == nullptr || pcName == nullptr) return KLTCP_ERR_NULLARG;
        kltcp::DeviceStatus status;
        const int32_t code = getStatus(registration, name, ShortStatusAttempts, status);
        if (code != KLTCP_OK) return code;
        // pcName is left empty unless the record's connected flag is nonzero.
        const bool connected = kltcp::readU16(status.record, kltcp::StatusConnectedFlagAt) != 0;
        const auto field =
            std::span(status.record).subspan(kltcp::StatusConnectedPcAt, kltcp::DeviceNameFieldSize);
        // pcName must hold DeviceNameFieldSize bytes, and the text is limited to
        // MaxDeviceNameLength characters.
        copyText(pcName, kltcp::DeviceNameFieldSize,
                 connected ? kltcp::fieldText(field, kltcp::MaxDeviceNameLength) : std::string_view());
        return KLTCP_OK;
    });
}

extern "C" KLTCP_API int32_t KLTCP_DeleteDevice(const char* name) {
    return kltcp::guarded([&]() -> int32_t {
        if (name == nullptr) return KLTCP_ERR_NULLARG;
        // Returns OK for any non-null name, whatever deleteDevice finds.
        Discovery::instance().resolver().deleteDevice(name);
        return KLTCP_OK;
    });
}

extern "C" KLTCP_API void KLTCP_AddIPResolverData(const char* name, const char* text) {
    // The status is discarded because the export returns nothing. A null text is passed as an
    // empty one.
    kltcp::guarded([&]() -> int32_t {
        if (name == nullptr) return KLTCP_ERR_NULLARG;
        Discovery::instance().resolver().takeOverText(name, text == nullptr ? "" : text);
        return KLTCP_OK;
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetIPResolverData(const char* name, char* buffer, uint32_t size) {
    return kltcp::guarded([&]() -> int32_t {
        // Every bad argument here, including null ones, is reported as KLTCP_ERR_RANGE.
        if (name == nullptr || name[0] == '\0' || buffer == nullptr || size == 0) return KLTCP_ERR_RANGE;
        const std::string text = Discovery::instance().resolver().resolverText(name);
        // The text must fit with its terminator. A size of 10 accepts up to 9 characters; 10
        // characters give KLTCP_ERR_BUFSIZE and an empty buffer.
        if (text.size() >= size) {
            buffer[0] = '\0';
            return KLTCP_ERR_BUFSIZE;
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return KLTCP_OK;
    });
}
