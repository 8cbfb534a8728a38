/*
 * Hands a new password digest to the device link and the directory entry, then stores it in the
 * device's settings record or clears it there. knownPasswordDigest reads it back the other way
 * round, trying the settings record first and the directory entry second.
 */
#include "password/password_memory.h"

#include <kltcp20.h>

#include <optional>

#include "directory/device_directory.h"
#include "kvt/common/default_password.h"
#include "settings/device_settings.h"

namespace netvan {
namespace {

// With createRecord false a missing record stays missing, so clearing never creates a record. An
// existing record is rewritten with the given digest, and an empty digest clears it.
void storePassword(const std::string& deviceName, const std::string& digest, bool createRecord) {
    std::optional<DeviceSettings> settings = loadSettings(deviceName);
    if (!settings) {
        if (!createRecord) return;
        settings.emplace(deviceName);
    }
    settings->setPassword(digest);
    saveSettings(*settings);
}

}  // namespace

void keepPasswordDigest(const std::string& deviceName, const std::string& password, const std::string& digest,
                        bool remember) {
    KLTCP_SetDevicePassword(deviceName.c_str(), digest.c_str());
    deviceDirectory().withEntry(deviceName, true, [&](DeviceEntry& entry) { entry.passwordDigest = digest; });
    // The clear password, not the digest, is compared with the device's default to decide whether
    // anything is stored.
    const bool isDefault = password == kvt::defaultPassword(deviceName);
    if (remember && !isDefault) {
        storePassword(deviceName, digest, true);
    } else {
        storePassword(deviceName, "", false);
    }
}

std::string knownPasswordDigest(const std::string& deviceName) {
    if (const std::optional<DeviceSettings> settings = loadSettings(deviceName)) {
        std::string saved = settings->password();
        // An empty saved value falls through to the directory entry.
        if (!saved.empty()) return saved;
    }
    std::string digest;
    deviceDirectory().withEntry(deviceName, false, [&](DeviceEntry& entry) { digest = entry.passwordDigest; });
    return digest;
}

}  // namespace netvan
