#include "settings/settings_store.h"

#include <kvt/registry.h>

namespace netvan {
namespace {

// An open registry key, closed at scope end.
class OpenKey {
  public:
    OpenKey() = default;
    ~OpenKey() {
        if (key_ != nullptr) kvt_reg_close_key(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    kvt_hkey* out() { return &key_; }
    kvt_hkey get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

  private:
    kvt_hkey key_ = nullptr;
};

// Opens the settings key for reading and writing, creating it when it cannot
// be opened.
bool openWritable(OpenKey& key) {
    return kvt_reg_open_key(KVT_HKEY_CURRENT_USER, kSettingsRegistryKey, 1, key.out()) == 0 ||
           kvt_reg_create_key(KVT_HKEY_CURRENT_USER, kSettingsRegistryKey, key.out()) == 0;
}

// A registry value name is a C text: a name with a NUL byte cannot be one.
bool isValueName(const std::string& name) { return name.find('\0') == std::string::npos; }

std::optional<std::vector<std::uint8_t>> readBinary(kvt_hkey key, const std::string& name) {
    uint32_t type = 0;
    uint32_t size = 0;
    if (kvt_reg_query_value(key, name.c_str(), &type, nullptr, &size) != 0 || type != KVT_REG_BINARY ||
        !isValidSettingsValueSize(size)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> value(size);
    // Changed by another process since the size was asked: read it as absent.
    if (kvt_reg_query_value(key, name.c_str(), &type, value.data(), &size) != 0 || type != KVT_REG_BINARY ||
        size != value.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<DeviceSettings> SettingsStore::load(const std::string& deviceName) {
    if (!isValueName(deviceName)) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> value;
    {
        OpenKey key;
        if (kvt_reg_open_key(KVT_HKEY_CURRENT_USER, kSettingsRegistryKey, 0, key.out()) != 0) return std::nullopt;
        value = readBinary(key.get(), deviceName);
    }
    if (!value) return std::nullopt;
    const std::optional<std::string> text = decodeSettingsValue(*value, keys_.key());
    if (!text) return std::nullopt;
    DeviceSettings settings(deviceName);
    settings.profile().readText(std::string_view(*text));
    return settings;
}

void SettingsStore::save(const DeviceSettings& settings) {
    if (!isValueName(settings.deviceName())) return;
    OpenKey key;
    if (!openWritable(key)) return;
    kvt_reg_delete_value(key.get(), settings.deviceName().c_str());
    const std::string text = settings.profile().writeText();
    if (text.empty()) return;
    const std::vector<std::uint8_t> value = encodeSettingsValue(text, keys_.key());
    if (value.empty()) return;
    kvt_reg_set_value(key.get(), settings.deviceName().c_str(), KVT_REG_BINARY, value.data(),
                      static_cast<uint32_t>(value.size()));
}

void SettingsStore::remove(const std::string& deviceName) {
    if (!isValueName(deviceName)) return;
    OpenKey key;
    if (openWritable(key)) kvt_reg_delete_value(key.get(), deviceName.c_str());
}

std::vector<std::string> SettingsStore::list() {
    std::vector<std::string> names;
    OpenKey key;
    if (kvt_reg_open_key(KVT_HKEY_CURRENT_USER, kSettingsRegistryKey, 0, key.out()) != 0) return names;
    // The index of the last value: enumerate until there are no more.
    uint32_t count = 0;
    for (;; ++count) {
        char name[1];
        uint32_t nameSize = sizeof name;
        const int32_t result = kvt_reg_enum_value(key.get(), count, name, &nameSize, nullptr, nullptr, nullptr);
        if (result != 0 && result != KVT_REG_ERROR_MORE_DATA) break;
    }
    for (uint32_t index = count; index-- > 0;) {
        char name[kMaxListedDeviceName + 1];
        uint32_t nameSize = sizeof name;
        uint32_t type = 0;
        // A longer name does not fit and gives 234: it is not listed.
        if (kvt_reg_enum_value(key.get(), index, name, &nameSize, &type, nullptr, nullptr) != 0) continue;
        if (type == KVT_REG_BINARY && nameSize >= 1 && nameSize <= kMaxListedDeviceName) {
            names.emplace_back(name, nameSize);
        }
    }
    return names;
}

SettingsStore& processSettingsStore() {
    static SettingsKeySource keys(platformSettingsKeyServices());
    static SettingsStore store(keys);
    return store;
}

}  // namespace netvan
