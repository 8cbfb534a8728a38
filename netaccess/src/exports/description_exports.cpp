// Device status and descriptions: the status record, the connected PC, the
// software version, and descriptions of one device or of every device found.
#include <kltcp20.h>
#include <kvt/platform.h>

#include <array>
#include <cstring>
#include <span>

#include "descriptions/description_building.h"
#include "frame/export_guard.h"
#include "frame/process_state.h"
#include "netbios/netbios_transport.h"
#include "netvan20.h"
#include "sessions/status_query.h"

namespace {

using LinkRecord = std::array<std::uint8_t, KLTCP_STATUS_RECORD_SIZE>;

// The last two arguments of both status queries below.
constexpr std::uint32_t kStatusTries = 3;
constexpr std::uint32_t kStatusTryMs = 1500;
// Offset of the 32-byte long name in the device link's status record; the first 16 bytes of the
// record hold the device name.
constexpr std::size_t kLongNameAt = 104;
// The connected PC name is copied as 17 bytes from the converted status.
constexpr std::size_t kPcNameSize = 17;
constexpr std::size_t kNetbiosSuffixAt = 15;
// The connection kind passed to Ether_OpenConnection for the short session that reads the long
// name.
constexpr int32_t kMonitorConnection = 4;

// The device's status in the device link's layout through the transport of
// the process (the tunnel-aware query in TCP/IP mode).
int32_t deviceStatus(uint32_t registration, const char* deviceName, LinkRecord& record) {
    // TCP/IP uses the tunnel-aware query with the caller's registration. plainStatus below calls
    // the device link directly with the process registration.
    if (netvan::tcpIpSelected())
        return netvan::queryStatus(registration, deviceName, record.data(), kStatusTries, kStatusTryMs, nullptr);
    return netvan::netbios().getStatus(deviceName, record.data());
}

// The plain status request of the device link (no tunnel start), or the
// NetBIOS status.
int32_t plainStatus(const char* deviceName, LinkRecord& record) {
    if (netvan::tcpIpSelected())
        return KLTCP_GetStatus(netvan::registration(), deviceName, record.data(), kStatusTries, kStatusTryMs, nullptr);
    return netvan::netbios().getStatus(deviceName, record.data());
}

// The caller's record changes only when the query succeeds.
int32_t etherStatus(const char* deviceName, ETHER_STATUS_RECORD& status) {
    LinkRecord record{};
    const int32_t result = deviceStatus(netvan::registration(), deviceName, record);
    if (result == 0) status = netvan::convertStatusRecord(record);
    return result;
}

// The long name through a monitor session; 0 or the failure.
int32_t longNameOverSession(uint32_t registration, const char* deviceName, char (&longName)[33]) {
    int32_t session = -1;
    ETHER_CONNECT_STATUS_BLOCK block{};
    const int32_t opened = Ether_OpenConnection(registration, deviceName, kMonitorConnection, &session, &block);
    if (opened != 0) return opened;
    // A connect result of -4 is tolerated; any other error hangs up the session and is returned.
    // The name is read with mode 1, and the session is always hung up afterwards.
    if (netvan::isError(block.result) && block.result != -4) {
        KLTCP_Hangup(static_cast<uint32_t>(session));
        return block.result;
    }
    const int32_t read = Ether_GetDeviceName(session, 1, longName);
    KLTCP_Hangup(static_cast<uint32_t>(session));
    return read;
}

}  // namespace

extern "C" int32_t Ether_GetStatus(const char* deviceName, ETHER_STATUS_RECORD* recordOut) {
    if (deviceName == nullptr || recordOut == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return etherStatus(deviceName, *recordOut); });
}

extern "C" int32_t Ether_GetConnectedPCName(const char* deviceName, char* nameOut) {
    if (deviceName == nullptr || nameOut == nullptr) return ETHER_ERR_NULLARG;
    // Cleared before the guard, so a failure or an unconnected device leaves an empty string.
    nameOut[0] = '\0';
    return netvan::guarded([&] {
        LinkRecord record{};
        const int32_t result = plainStatus(deviceName, record);
        if (result != 0) return result;
        const ETHER_STATUS_RECORD status = netvan::convertStatusRecord(record);
        if (status.connected == 0) return 0;
        // In NetBIOS mode the 17 bytes are copied first, then byte 15 is overwritten with a space.
        std::memcpy(nameOut, status.connectedPc, kPcNameSize);
        // NetBIOS names carry their suffix in byte 15.
        if (!netvan::tcpIpSelected()) nameOut[kNetbiosSuffixAt] = ' ';
        return 0;
    });
}

extern "C" int32_t Ether_GetSoftVersion(const char* deviceName, uint16_t* versionOut) {
    if (deviceName == nullptr || versionOut == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] {
        LinkRecord record{};
        const int32_t result = plainStatus(deviceName, record);
        if (result == 0) *versionOut = netvan::convertStatusRecord(record).softwareVersion;
        return result;
    });
}

extern "C" int32_t Ether_GetCompatibleDeviceDescription(const char* deviceName, const char* longName,
                                                        const ETHER_STATUS_RECORD* statusRecord,
                                                        DEVICE_DESCRIPTION* descriptionOut) {
    if (deviceName == nullptr || descriptionOut == nullptr) return ETHER_ERR_NULLARG;
    // Only the device name and the output are checked. The long name and the status record go to
    // completeDescription as given, without the guard.
    return netvan::completeDescription(deviceName, longName, statusRecord, *descriptionOut);
}

extern "C" int32_t Ether_GetDeviceDescription(int32_t registrationHandle, const char* deviceName,
                                              DEVICE_DESCRIPTION* descriptionOut) {
    if (deviceName == nullptr || descriptionOut == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] {
        const auto registration = static_cast<uint32_t>(registrationHandle);
        LinkRecord record{};
        const int32_t result = deviceStatus(registration, deviceName, record);
        if (result != 0) return result;
        const ETHER_STATUS_RECORD status = netvan::convertStatusRecord(record);
        // The description uses the name taken from the status record, not the caller's text. An
        // empty long name in the record is fetched over a monitor session instead.
        char statusName[17] = {};
        std::memcpy(statusName, record.data(), 16);
        char longName[33] = {};
        std::memcpy(longName, record.data() + kLongNameAt, 32);
        if (longName[0] == '\0') {
            const int32_t read = longNameOverSession(registration, statusName, longName);
            if (read != 0) return read;
        }
        return netvan::completeDescription(statusName, longName, &status, *descriptionOut);
    });
}

extern "C" int32_t Ether_GetDeviceDescriptionList(DEVICE_DESCRIPTION* descriptionsOut, int32_t maxCount) {
    // A count of 0 or less returns 0 before the output pointer is checked.
    if (maxCount <= 0) return 0;
    if (descriptionsOut == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] {
        const HANDLE heap = GetProcessHeap();
        auto* entries = static_cast<KLTCP_SEARCH_ENTRY*>(
            HeapAlloc(heap, 0, sizeof(KLTCP_SEARCH_ENTRY) * static_cast<std::size_t>(maxCount)));
        // A failed allocation returns 0, as if no device had been found.
        if (entries == nullptr) return 0;
        int32_t found = 0;
        if (netvan::tcpIpSelected()) {
            found = KLTCP_FindAlluNodyraNames(entries, maxCount, netvan::registration(), 0);
        } else {
            found = netvan::netbios().search(entries, maxCount);
        }
        int32_t count = 0;
        // The loop is bounded by both found and maxCount. A device whose status or description
        // fails uses no output slot: with 3 found and the second failing, descriptions go to slots
        // 0 and 1 and 2 is returned.
        for (int32_t i = 0; i < found && i < maxCount; ++i) {
            char name[17] = {};
            char longName[33] = {};
            std::memcpy(name, entries[i].name, sizeof entries[i].name);
            std::memcpy(longName, entries[i].longName, sizeof entries[i].longName);
            ETHER_STATUS_RECORD status{};
            if (netvan::isError(etherStatus(name, status))) continue;
            if (netvan::isError(netvan::completeDescription(name, longName, &status, descriptionsOut[count])))
                continue;
            ++count;
        }
        // The search buffer is freed on the normal path before the count is returned.
        HeapFree(heap, 0, entries);
        return count;
    });
}
