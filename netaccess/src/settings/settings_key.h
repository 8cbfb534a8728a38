// The key that encrypts the stored device settings: the 16 bytes of the key
// file "kvt.upk" in the machine-wide settings folder (created with a new GUID
// on first use), followed by the 16 bytes of the computer's identifier.
//
// Settings folder: the common application-data folder (kvt/app_folders.h), or
// the environment variable ALLUSERSPROFILE when that cannot be obtained,
// followed by "/kvt/Common/Settings" (created level by level, mode 0755); key
// file "kvt.upk" in it (mode 0644). When the key file can be neither read nor
// made, both halves are the computer's identifier.
//
// Sharing between processes: the key file is read under a shared lock and
// created under an exclusive one (kvt_file_lock); a lock held by another
// process is retried every `pauseMs` up to `attempts` times. "Read-only" is
// the file having no write permission bits; such a file that must be replaced
// gets its owner's write bit back first.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "settings/pc_identifier.h"
#include "settings/settings_value_codec.h"

namespace netvan {

// The platform services that the key needs, as seams for tests.
struct SettingsKeyServices {
    // The machine-wide application-data folder, or none.
    std::function<std::optional<std::string>()> commonFolder;
    std::function<std::optional<GuidBytes>()> pcIdentifier;
    std::function<std::optional<GuidBytes>()> newGuid;
    std::function<void(unsigned milliseconds)> sleep;
    int attempts = 100;
    unsigned pauseMs = 100;
};

// The services of this computer: kvt_common_appdata_folder with the
// ALLUSERSPROFILE fallback, the machine hive's "PCGuid", kvt_guid_create and
// Sleep.
SettingsKeyServices platformSettingsKeyServices();

// The settings folder below an application-data folder.
std::string settingsFolderBelow(const std::string& commonFolder);
inline constexpr const char* kSettingsKeyFileName = "kvt.upk";

// Computes the key once and keeps it while it is not all zero; thread-safe.
class SettingsKeySource {
  public:
    explicit SettingsKeySource(SettingsKeyServices services);

    SettingsKey key();

  private:
    std::optional<std::string> settingsBase();
    std::optional<GuidBytes> keyFileHalf(const std::string& file);
    SettingsKey computeKey();

    SettingsKeyServices services_;
    std::mutex mutex_;
    std::optional<std::string> base_;  // cached once obtained
    SettingsKey cached_{};
};

}  // namespace netvan
