// Exports: remote access to devices through a tunnel program, and the device
// calls that go with it (resolver data, deselect, delete).
#include <kltcp20.h>

#include <cstring>
#include <string>

#include "directory/device_directory.h"
#include "frame/export_guard.h"
#include "frame/process_state.h"
#include "kvt/common/password_digest.h"
#include "lifecycle/library_lifecycle.h"
#include "netvan20.h"
#include "settings/device_settings.h"
#include "tunnel/remote_access_init.h"
#include "tunnel/remote_access_settings.h"
#include "tunnel/tunnel_control.h"

namespace {

using KvtXmlRpc::XmlRpcVariant;

// Longest reported address that the device name buffer takes (16 bytes with
// its NUL).
constexpr std::size_t kMaxAddressText = 15;

// Replaces a non-empty "DevicePwd" by its digest: 0, -6 when the digest does
// not take the password, -1 without a digest object.
int32_t digestDevicePassword(XmlRpcVariant& settings) {
    std::string password;
    if (!netvan::readStringMember(settings, netvan::kDevicePwd, password) || password.empty()) return ETHER_OK;
    const kvt::PasswordDigestPtr digester = kvt::makePasswordDigest();
    if (!digester) return ETHER_ERR_NOMEM;
    char digest[kvt::kDigestOutSize] = {};
    if (!digester->digest(password.c_str(), digest, sizeof digest)) return ETHER_ERR_RANGE;
    settings[netvan::kDevicePwd].asString() = digest;
    return ETHER_OK;
}

// Saves the settings for the described device and gives its entry the tunnel
// command, so later calls to it start the tunnel by themselves.
void rememberTunnel(const std::string& deviceName, const XmlRpcVariant& settings, const netvan::TunnelCommand& command) {
    netvan::DeviceSettings record = netvan::loadSettings(deviceName).value_or(netvan::DeviceSettings(deviceName));
    record.setTunnel(settings);
    netvan::saveSettings(record);
    netvan::deviceDirectory().withEntry(deviceName, true,
                                        [&](netvan::DeviceEntry& entry) { entry.tunnelCommand = command; });
}

int32_t describeThroughTunnel(int32_t registrationHandle, const char* settingsXml, DEVICE_DESCRIPTION* out) {
    XmlRpcVariant settings;
    netvan::readRemoteAccessSettings(settingsXml, settings);  // unreadable text: defaults, refused below
    if (const int32_t digested = digestDevicePassword(settings); digested != ETHER_OK) return digested;
    netvan::TunnelCommand command;
    if (const int32_t built = netvan::buildTunnelCommand(settings, netvan::tunnelProgramPath(), command);
        built != ETHER_OK)
        return built;
    const netvan::TunnelStart started =
        netvan::startTunnelProcess(command, netvan::remoteAccessFolder(), netvan::tunnelServices());
    if (started.result != ETHER_OK) return started.result;
    if (started.address.size() > kMaxAddressText) {
        netvan::endTunnelProcess(started.process);
        return ETHER_ERR_TUNNELADDR_SIZE;
    }
    // The temporary entry has no name: its resolver data goes under "".
    const std::string resolver = netvan::tunnelResolverText("", started.address);
    KLTCP_AddIPResolverData("", resolver.c_str());
    int32_t result = ETHER_ERR_NOSTART;
    try {
        result = Ether_GetDeviceDescription(registrationHandle, started.address.c_str(), out);
    } catch (...) {
        netvan::endTunnelProcess(started.process);
        throw;
    }
    netvan::endTunnelProcess(started.process);
    if (netvan::isError(result)) return result;
    const std::string deviceName(out->deviceName, strnlen(out->deviceName, sizeof out->deviceName));
    rememberTunnel(deviceName, settings, command);
    return result;
}

}  // namespace

extern "C" void Ether_AddIPResolverData(const char* deviceName, const char* resolverText) {
    netvan::guarded([&] {
        netvan::initialiseRemoteAccess();
        if (deviceName == nullptr || resolverText == nullptr) return ETHER_OK;
        const std::optional<netvan::DeviceSettings> saved = netvan::loadSettings(deviceName);
        if (saved && !saved->resolverText().empty()) return ETHER_OK;  // the saved data stays in force
        netvan::deviceDirectory().withEntry(deviceName, true,
                                            [&](netvan::DeviceEntry& entry) { entry.resolverText = resolverText; });
        KLTCP_AddIPResolverData(deviceName, resolverText);
        return ETHER_OK;
    });
}

extern "C" int32_t Ether_DeselectDevice(const char* deviceName) {
    if (deviceName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] {
        netvan::stopTunnel(deviceName);
        return ETHER_OK;
    });
}

extern "C" int32_t Ether_DeleteDevice(const char* deviceName) {
    if (deviceName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] {
        netvan::deleteSettings(deviceName);
        netvan::deviceDirectory().removeEntry(deviceName, netvan::libraryEntryEnder());
        return KLTCP_DeleteDevice(deviceName);
    });
}

extern "C" int32_t Ether_GetDeviceDescriptionEx(int32_t registrationHandle, const char* settingsXml,
                                                DEVICE_DESCRIPTION* descriptionOut) {
    if (settingsXml == nullptr || descriptionOut == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&] { return describeThroughTunnel(registrationHandle, settingsXml, descriptionOut); });
}
