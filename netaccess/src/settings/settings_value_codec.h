// The stored form of a device's settings: the MD5 digest of the profile text,
// then the text with its NUL, zero-padded and encrypted with AES-256 in
// single 16-byte windows that overlap by 4 bytes.
//
//   offset 0   16 bytes  MD5 of the L text bytes (not encrypted)
//   offset 16  P bytes   text, NUL, zeros; P = 16 when L + 1 < 17, else the
//                        smallest P >= L + 1 with (P - 16) a multiple of 12
//
// With n = (P - 16) / 12, the windows at offsets 16, 28, ..., 16 + 12n are
// encrypted in increasing order and decrypted in decreasing order. Pure
// functions: the key is a parameter, so tests and the fuzz target need no
// registry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace netvan {

inline constexpr std::size_t kSettingsKeySize = 32;
using SettingsKey = std::array<std::uint8_t, kSettingsKeySize>;

inline constexpr std::size_t kSettingsDigestSize = 16;
inline constexpr std::size_t kSettingsWindowSize = 16;
inline constexpr std::size_t kSettingsWindowStep = 12;

// P for a text of `textLength` bytes.
std::size_t settingsPaddedSize(std::size_t textLength) noexcept;
// A stored value is at least 32 bytes and 32 plus a multiple of 12.
bool isValidSettingsValueSize(std::size_t size) noexcept;

// The stored value of the text (up to its first NUL, if any); empty only
// when the cipher cannot run.
std::vector<std::uint8_t> encodeSettingsValue(std::string_view text, const SettingsKey& key);
// The text of a stored value, or none when the size is invalid, the
// decrypted bytes hold no NUL, or the digest does not match.
std::optional<std::string> decodeSettingsValue(std::span<const std::uint8_t> value, const SettingsKey& key);

}  // namespace netvan
