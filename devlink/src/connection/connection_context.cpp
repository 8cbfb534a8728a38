#include "connection/connection_context.h"

#include <kltcp20_status.h>

#include <array>
#include <cstring>

#include "base/admin_datagram.h"
#include "connection/connection_settings.h"
#include "connection/connection_owner.h"
#include "discovery/discovery_context.h"
#include "discovery/status_query.h"
#include "lifecycle/device_link.h"

namespace kltcp {
namespace {

// The administrative status broadcast that finds a device's address for NetCall.
constexpr Attempts AdminAddressAttempts{3, 1500};
// The status request that checks the name of the device at a remembered
// address before NetCall connects there. Devices answer at once; an address
// where nothing answers costs at most this much before its connect.
constexpr Attempts NameCheckAttempts{2, 500};

std::optional<std::uint32_t> adminAddress(RegistrationHandle registration, const std::string& name) {
    auto& discovery = Discovery::instance();
    std::array<std::uint8_t, AdminRecordSize> record{};
    if (adminStatusByName(discovery.net(), discovery.clock(), registration, name, AdminAddressAttempts,
                          record) != KLTCP_OK) {
        return std::nullopt;
    }
    std::uint32_t addressNet = 0;
    std::memcpy(&addressNet, record.data() + AdminAddressAt, sizeof addressNet);
    return addressNet;
}

NameCheck checkName(RegistrationHandle registration, std::uint32_t addressNet, const std::string& name) {
    auto& discovery = Discovery::instance();
    const StatusQuery query{registration, addressNet, name, AnswerMatch::ByNameOrAddress, NameCheckAttempts};
    return checkNameAt(discovery.net(), discovery.clock(), query);
}

}  // namespace

ConnectionIo connectionIo() {
    return ConnectionOwner::instance().io();
}

DeviceCaller deviceCaller() {
    auto& discovery = Discovery::instance();
    return DeviceCaller(CallServices{
        .sockets = DeviceLink::instance().socketBinding(),
        .resolver = discovery.resolver(),
        .resolveHost = [](const std::string& name) { return Discovery::instance().resolveHost(name); },
        .adminAddress = adminAddress,
        .checkName = checkName,
        .adopt =
            [](RegistrationHandle registration, ConnectionHandle connection, const std::string& name) {
                return ConnectionOwner::instance().adopt(registration, connection, name);
            },
        .sendTimeoutMs = responseTimeout(),
    });
}

}  // namespace kltcp
