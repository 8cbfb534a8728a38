/*
 * Restores saved device state once per process. Under a once flag, initialiseRemoteAccess first
 * finds the tunnel program through the installation file in the remote-access folder below the
 * common folder. Then, for each device with stored settings, it hands the password and resolver
 * data to the link library and records the resolver text and tunnel command in the device
 * directory. The folder and program path stay in one heap object for later lookups.
 */
#include "tunnel/remote_access_init.h"

#include <kltcp20.h>
#include <kvt/common/ini_profile.h>
#include <kvt/process.h>

#include <mutex>

#include "directory/device_directory.h"
#include "settings/device_settings.h"
#include "settings/settings_key.h"
#include "tunnel/remote_access_settings.h"

namespace netvan {

namespace {

struct RemoteAccessPlaces {
    std::string folder;
    std::string program;
};

RemoteAccessPlaces& places() {
    static RemoteAccessPlaces* const found = new RemoteAccessPlaces;  // kept past exit: unload may use it
    return *found;
}

void findTunnelProgram() {
    const std::optional<std::string> common = platformSettingsKeyServices().commonFolder();
    // Without a common folder, both the folder and the program path stay empty.
    if (!common) return;
    places().folder = remoteAccessFolderBelow(*common);
    places().program = tunnelProgramIn(places().folder);
}

// What the device's saved record brings back: its password for the device
// link, its resolver data, and its tunnel.
void restoreDevice(const std::string& deviceName) {
    const std::optional<DeviceSettings> settings = loadSettings(deviceName);
    // A device without a readable record is left unchanged.
    if (!settings) return;
    const std::string password = settings->password();
    if (!password.empty()) KLTCP_SetDevicePassword(deviceName.c_str(), password.c_str());
    const std::string resolver = settings->resolverText();
    if (!resolver.empty()) {
        deviceDirectory().withEntry(deviceName, true, [&](DeviceEntry& entry) { entry.resolverText = resolver; });
        KLTCP_AddIPResolverData(deviceName.c_str(), resolver.c_str());
    }
    KvtXmlRpc::XmlRpcVariant tunnel;
    // A tunnel is only rebuilt from a non-empty struct.
    if (!settings->tunnel(tunnel) || tunnel.typeOf() != KvtXmlRpc::XmlRpcVariant::TypeStruct ||
        tunnel.asStruct().empty())
        return;
    // Saved members over the defaults, as the settings reader does.
    KvtXmlRpc::XmlRpcVariant merged = defaultRemoteAccessSettings();
    // A saved member replaces the default of the same name; members that were not saved keep their
    // defaults.
    for (const auto& [name, value] : tunnel.asStruct()) merged[name] = value;
    TunnelCommand command;
    // This reads the program path, so findTunnelProgram must have run before;
    // initialiseRemoteAccess calls it first.
    buildTunnelCommand(merged, tunnelProgramPath(), command);  // invalid settings: no tunnel
    deviceDirectory().withEntry(deviceName, true, [&](DeviceEntry& entry) { entry.tunnelCommand = command; });
}

}  // namespace

std::string remoteAccessFolderBelow(const std::string& commonFolder) { return commonFolder + "/kvt/kvt REMOTE"; }

std::string tunnelProgramIn(const std::string& remoteAccessFolder) {
    kvt::IniProfile installation(remoteAccessFolder + "/" + kInstallationFileName);
    if (!installation.readFile()) return {};
    std::string program = installation.getValue(kInstallationSection, kInstallationPathKey, {});
    // The configured path is returned only when it exists; otherwise the result is empty.
    return kvt_path_exists(program.c_str()) == 1 ? program : std::string{};
}

void initialiseRemoteAccess() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The program has to be found before any device is restored, because restoreDevice builds
        // each tunnel command from its path.
        findTunnelProgram();
        for (const std::string& deviceName : listSettings()) restoreDevice(deviceName);
    });
}

const std::string& remoteAccessFolder() { return places().folder; }
const std::string& tunnelProgramPath() { return places().program; }

}  // namespace netvan
