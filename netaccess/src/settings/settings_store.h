// The registry side of the stored device settings, over a key source; the
// free functions of device_settings.h use one process-wide store with the
// platform's services. Tests make their own stores over temporary folders.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/device_settings.h"
#include "settings/settings_key.h"

namespace netvan {

inline constexpr const char* kSettingsRegistryKey =
    "Software\\kvt Measurement and Control\\Default\\kvt DEVICES\\Common\\PAK";
// Longest device name that listSettings gives.
inline constexpr std::size_t kMaxListedDeviceName = 16;

class SettingsStore {
  public:
    explicit SettingsStore(SettingsKeySource& keys) : keys_(keys) {}

    std::optional<DeviceSettings> load(const std::string& deviceName);
    void save(const DeviceSettings& settings);
    void remove(const std::string& deviceName);
    std::vector<std::string> list();

  private:
    SettingsKeySource& keys_;
};

// The process-wide store (settings folder and key cached for the process).
SettingsStore& processSettingsStore();

}  // namespace netvan
