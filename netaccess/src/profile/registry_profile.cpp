/*
 * Builds a ProfileReader over one registry key. The key stays open as long as any copy of the
 * reader lives, because a shared_ptr whose deleter closes the key holds it. A key that cannot be
 * opened gives a reader that finds nothing.
 */
#include "profile/registry_profile.h"

#include <kvt/registry.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace netvan {

namespace {

std::optional<std::int64_t> readValue(kvt_hkey key, std::string_view name) {
    std::uint32_t type = 0;
    std::uint8_t data[64] = {};
    // One byte is held back so that the zeroed buffer keeps a closing NUL for the text case, even
    // when the value fills the rest.
    std::uint32_t size = sizeof data - 1;
    const std::string valueName(name);
    if (kvt_reg_query_value(key, valueName.c_str(), &type, data, &size) != 0) return std::nullopt;
    // A DWORD of any size other than 4 is treated as absent, as is any type other than DWORD and
    // SZ.
    if (type == KVT_REG_DWORD && size == 4) {
        std::int32_t value = 0;
        std::memcpy(&value, data, sizeof value);  // stored little-endian, as this machine
        return value;
    }
    if (type == KVT_REG_SZ) {
        const char* text = reinterpret_cast<const char*>(data);
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        // Text without a leading integer counts as absent, the same rule the file reader applies.
        if (end == text) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

}  // namespace

ProfileReader registryReader(const std::string& companyKey, const std::string& section) {
    const std::string path = "Software\\" + companyKey + "\\kvt Devices\\Interface\\" + section;
    kvt_hkey key = nullptr;
    if (kvt_reg_open_key(KVT_HKEY_CURRENT_USER, path.c_str(), 0, &key) != 0) {
        return [](std::string_view) -> std::optional<std::int64_t> { return std::nullopt; };
    }
    std::shared_ptr<kvt_reg_key> opened(key, [](kvt_hkey k) { kvt_reg_close_key(k); });
    return [opened](std::string_view name) { return readValue(opened.get(), name); };
}

}  // namespace netvan
