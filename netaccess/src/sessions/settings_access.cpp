#include "sessions/settings_access.h"

#include "settings/device_settings.h"

namespace netvan {

std::string savedPassword(const std::string& deviceName) {
    const std::optional<DeviceSettings> settings = loadSettings(deviceName);
    return settings ? settings->password() : std::string{};
}

void saveResolverText(const std::string& deviceName, const std::string& resolverText) {
    DeviceSettings settings = loadSettings(deviceName).value_or(DeviceSettings(deviceName));
    settings.takeResolverText(resolverText);
    saveSettings(settings);
}

}  // namespace netvan
