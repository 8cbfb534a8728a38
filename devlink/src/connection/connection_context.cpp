#include "connection/connection_context.h"

#include <kltcp20_status.h>

#include <array>
#include <cstring>

#include "base/admin_datagram.h"
#include "connection/connection_settings.h"
#include "connection/hang_up.h"
#include "discovery/discovery_context.h"
#include "discovery/status_query.h"
#include "lifecycle/device_link.h"

namespace kltcp {
namespace {

// The administrative status broadcast that finds a device's address for NetCall.
constexpr Attempts AdminAddressAttempts{3, 1500};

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

}  // namespace

ConnectionIo connectionIo() {
    // Made for each use, so that nothing keeps the socket binding that the
    // library's end frees; after the end the link hands out an inert one.
    static NotifyingCloser closer;
    return ConnectionIo(DeviceLink::instance().connectionSockets(), closer, systemClock());
}

DeviceCaller deviceCaller() {
    auto& discovery = Discovery::instance();
    return DeviceCaller(CallServices{
        .sockets = DeviceLink::instance().socketBinding(),
        .net = discovery.net(),
        .resolver = discovery.resolver(),
        .passwords = PasswordTable::instance(),
        .resolveHost = [](const std::string& name) { return Discovery::instance().resolveHost(name); },
        .adminAddress = adminAddress,
        .sendTimeoutMs = responseTimeout(),
    });
}

}  // namespace kltcp
