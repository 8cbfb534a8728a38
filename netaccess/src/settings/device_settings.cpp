/*
 * Keeps a device's remembered values in an IniProfile and guards what goes in. A password or
 * tunnel text is stored only when writing it as profile text and reading it back gives the same
 * single entry. Resolver entries move between the profile's IPResolver section and a text whose
 * section is named after the device. Loading, saving, deleting and listing records are passed on
 * to the process's settings store.
 */
#include "settings/device_settings.h"

#include "settings/settings_store.h"

namespace netvan {
namespace {

// True when an entry with this value, written as profile text, reads back
// with the same value: the text form has no escapes, so line feeds, comment
// marks, white space at the ends and over-long lines would change it.
bool readsBackUnchanged(std::string_view section, std::string_view key, std::string_view value) {
    // Writes the entry into an empty profile and reads that text into a second one. The check
    // passes only with exactly one key, the same value and no comment.
    kvt::IniProfile scratch;
    scratch.setValue(section, key, value, true);
    kvt::IniProfile again;
    again.readText(std::string_view(scratch.writeText()));
    return again.keyCount(section) == 1 && again.getValue(section, key, {}) == value &&
           again.getComment(section, key).empty();
}

}  // namespace

DeviceSettings::DeviceSettings(std::string deviceName) : deviceName_(std::move(deviceName)) {}

std::string DeviceSettings::password() const { return profile_.getValue(deviceName_, kPasswordKey, {}); }

void DeviceSettings::setPassword(const std::string& password) {
    // The password is deleted first, so an empty or unstorable password leaves no Passwd at all
    // rather than the old one.
    profile_.deleteKey(deviceName_, kPasswordKey);
    if (!password.empty() && readsBackUnchanged(deviceName_, kPasswordKey, password)) {
        profile_.setValue(deviceName_, kPasswordKey, password, true);
    }
}

std::string DeviceSettings::resolverText() const {
    const std::int32_t count = profile_.keyCount(kResolverSection);
    // A count of zero or less gives an empty text, not a lone header.
    if (count <= 0) return {};
    // The header carries the device name, the section takeResolverText reads from. For example,
    // the entry A=1 gives "[dev]\r\nA=1\r\n".
    std::string text = "[" + deviceName_ + "]\r\n";
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string key = profile_.keyByIndex(kResolverSection, i);
        text += key;
        text += '=';
        text += profile_.getValue(kResolverSection, key, {});
        text += "\r\n";
    }
    return text;
}

void DeviceSettings::takeResolverText(const std::string& text) {
    kvt::IniProfile scratch;
    scratch.readText(std::string_view(text));
    // The section is cleared before copying, so a text without the device's section empties
    // IPResolver.
    profile_.deleteSection(kResolverSection);
    const std::int32_t count = scratch.keyCount(deviceName_);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string key = scratch.keyByIndex(deviceName_, i);
        // Values are copied as read from the text, without the read-back check that passwords get.
        profile_.setValue(kResolverSection, key, scratch.getValue(deviceName_, key, {}), true);
    }
}

bool DeviceSettings::tunnel(KvtXmlRpc::XmlRpcVariant& out) const {
    out.clear();
    const std::string text = profile_.getValue(kTunnelSection, kTunnelKey, {});
    // An absent entry gives false, with out already cleared.
    if (text.empty()) return false;
    std::size_t offset = 0;
    return out.readText(text, offset);
}

bool DeviceSettings::setTunnel(const KvtXmlRpc::XmlRpcVariant& value) {
    profile_.deleteSection(kTunnelSection);
    // An unset value means no tunnel: the section stays deleted, and that counts as success.
    if (!value.isSet()) return true;
    const std::string text =
        value.writeText(value.usesShortTags() ? KvtXmlRpc::XmlRpcVariant::kShortTags : KvtXmlRpc::XmlRpcVariant::kLongTags);
    // A line feed is rejected before the read-back check. When this returns false the earlier
    // TUNNEL is already gone.
    if (text.find('\n') != std::string::npos || !readsBackUnchanged(kTunnelSection, kTunnelKey, text)) return false;
    profile_.setValue(kTunnelSection, kTunnelKey, text, true);
    return true;
}

std::optional<DeviceSettings> loadSettings(const std::string& deviceName) {
    return processSettingsStore().load(deviceName);
}

void saveSettings(const DeviceSettings& settings) { processSettingsStore().save(settings); }

void deleteSettings(const std::string& deviceName) { processSettingsStore().remove(deviceName); }

std::vector<std::string> listSettings() { return processSettingsStore().list(); }

}  // namespace netvan
