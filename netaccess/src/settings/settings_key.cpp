/*
 * Derives the 32-byte settings key and supplies the platform versions of its services.
 * SettingsKeySource::key holds the mutex and either returns the cached key or calls computeKey.
 * computeKey reads the computer's identifier, finds or creates the settings folder below the
 * common folder, and gets the first half from the key file through keyFileHalf, which reads the
 * file, makes it and reads it again. Without a usable folder or key file, both halves are the
 * identifier.
 */
#include "settings/settings_key.h"

#include <kvt/app_folders.h>
#include <kvt/guid.h>
#include <kvt/platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "settings/key_file.h"

namespace netvan {
namespace {

// The buffer that the environment variable is read into holds 262 characters.
constexpr std::size_t kFolderBufferSize = 262;
// Pass one reads and, on failure, makes the file; pass two only reads it.
constexpr int kKeyFilePasses = 2;

std::optional<std::string> platformCommonFolder() {
    char folder[4096];
    if (kvt_common_appdata_folder(folder, sizeof folder) > 0) return std::string(folder);
    const char* fallback = std::getenv("ALLUSERSPROFILE");
    // An unset, empty or too long variable gives no folder.
    if (fallback == nullptr || fallback[0] == '\0' || std::strlen(fallback) >= kFolderBufferSize) {
        return std::nullopt;
    }
    return std::string(fallback);
}

std::optional<GuidBytes> platformNewGuid() {
    GuidBytes guid{};
    if (kvt_guid_create(guid.data()) != 0) return std::nullopt;
    return guid;
}

bool allZero(const SettingsKey& key) {
    return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; });
}

SettingsKey joined(const GuidBytes& first, const GuidBytes& second) {
    SettingsKey key{};
    std::copy(first.begin(), first.end(), key.begin());
    std::copy(second.begin(), second.end(), key.begin() + first.size());
    return key;
}

}  // namespace

SettingsKeyServices platformSettingsKeyServices() {
    SettingsKeyServices services;
    services.commonFolder = platformCommonFolder;
    services.pcIdentifier = readPcIdentifier;
    services.newGuid = platformNewGuid;
    services.sleep = [](unsigned milliseconds) { Sleep(milliseconds); };
    return services;
}

std::string settingsFolderBelow(const std::string& commonFolder) { return commonFolder + "/kvt/Common/Settings"; }

SettingsKeySource::SettingsKeySource(SettingsKeyServices services) : services_(std::move(services)) {}

SettingsKey SettingsKeySource::key() {
    std::lock_guard lock(mutex_);
    // An all-zero key stands for "not yet computed", so a result of all zeros (no identifier and
    // no key file) is computed again on the next call.
    if (!allZero(cached_)) return cached_;
    cached_ = computeKey();
    return cached_;
}

std::optional<std::string> SettingsKeySource::settingsBase() {
    // Only a found folder is cached; when the service gives none, the next call asks it again.
    if (!base_) base_ = services_.commonFolder();
    return base_;
}

std::optional<GuidBytes> SettingsKeySource::keyFileHalf(const std::string& file) {
    const KeyFileRetry retry{services_.attempts, services_.pauseMs, services_.sleep};
    for (int pass = 0; pass < kKeyFilePasses; ++pass) {
        if (std::optional<GuidBytes> half = readKeyFile(file, retry)) return half;
        // A missing file, or one of another length, is made anew; the next
        // pass reads what is there then (after the last pass nothing would).
        if (pass + 1 < kKeyFilePasses) makeKeyFile(file, services_.newGuid, retry);
    }
    return std::nullopt;
}

SettingsKey SettingsKeySource::computeKey() {
    // A missing identifier becomes 16 zero bytes.
    const GuidBytes pcIdentifier = services_.pcIdentifier().value_or(GuidBytes{});
    std::optional<std::string> base = settingsBase();
    // When the first call gave none, the folder service is asked a second time.
    if (!base) base = settingsBase();
    if (base && isFolder(*base)) {
        const std::string folder = settingsFolderBelow(*base);
        // A failure to create a level shows up in the isFolder check on the next line.
        if (!isFolder(folder)) makeFolderLevels(folder);
        if (isFolder(folder)) {
            if (const std::optional<GuidBytes> half = keyFileHalf(folder + "/" + kSettingsKeyFileName)) {
                // The key file's bytes come first and the identifier second.
                return joined(*half, pcIdentifier);
            }
        }
    }
    return joined(pcIdentifier, pcIdentifier);
}

}  // namespace netvan
