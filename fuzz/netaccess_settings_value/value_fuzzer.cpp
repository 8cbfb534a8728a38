// The stored settings value decoder on arbitrary bytes: it must never crash,
// and the text of whatever it accepts must be stored again in no more bytes
// (what follows the text's NUL is not looked at, and a value may be padded
// longer than needed) and read back the same. The bytes
// are also encoded as a text, which must decode to that text up to its NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "settings/settings_value_codec.h"

namespace {

netvan::SettingsKey fuzzKey() {
    netvan::SettingsKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x5C ^ i);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const netvan::SettingsKey key = fuzzKey();
    const std::span<const std::uint8_t> value(data, size);
    if (const auto text = netvan::decodeSettingsValue(value, key)) {
        const auto again = netvan::encodeSettingsValue(*text, key);
        if (again.size() > size || netvan::decodeSettingsValue(again, key) != text) std::abort();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto encoded = netvan::encodeSettingsValue(text, key);
    const auto decoded = netvan::decodeSettingsValue(encoded, key);
    if (!decoded || *decoded != text.substr(0, text.find('\0'))) std::abort();
    return 0;
}
