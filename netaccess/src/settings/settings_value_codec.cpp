/*
 * Converts profile text to its stored form and back, using OpenSSL for both MD5 and AES.
 * encodeSettingsValue hashes the text, copies it into a zero-filled padded area after the digest,
 * and encrypts the overlapping windows with BlockCipher from the lowest offset up.
 * decodeSettingsValue checks the size, decrypts the windows from the highest offset down, finds
 * the NUL that ends the text and compares the text's digest with the stored one.
 */
#include "settings/settings_value_codec.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace netvan {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256 on single blocks with the key: ECB without padding does exactly one
// block per 16 bytes handed in.
class BlockCipher {
  public:
    BlockCipher(const SettingsKey& key, bool encrypt) : context_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {
        // If context allocation, initialisation or padding setup fails, ready_ stays false and
        // every later apply call fails.
        ready_ = context_ != nullptr &&
                 EVP_CipherInit_ex(context_.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr,
                                   encrypt ? 1 : 0) == 1 &&
                 EVP_CIPHER_CTX_set_padding(context_.get(), 0) == 1;
    }

    // Transforms the 16 bytes at `block` in place.
    bool apply(std::uint8_t* block) {
        if (!ready_) return false;
        // The extra block of room covers the most that EVP_CipherUpdate may write for one call.
        std::uint8_t out[kSettingsWindowSize + EVP_MAX_BLOCK_LENGTH];
        int produced = 0;
        // With padding off, 16 input bytes must give exactly 16 output bytes; any other count is
        // treated as a failure.
        if (EVP_CipherUpdate(context_.get(), out, &produced, block, static_cast<int>(kSettingsWindowSize)) != 1 ||
            produced != static_cast<int>(kSettingsWindowSize)) {
            return false;
        }
        std::memcpy(block, out, kSettingsWindowSize);
        return true;
    }

  private:
    CipherContext context_;
    bool ready_ = false;
};

bool md5(std::string_view text, std::uint8_t (&digest)[kSettingsDigestSize]) {
    unsigned int length = 0;
    unsigned char out[EVP_MAX_MD_SIZE];
    // For empty text a one-byte dummy pointer is passed, so the digest call never gets a null data
    // pointer; a length of 0 means nothing is hashed.
    static const char kNoData = 0;
    if (EVP_Digest(text.empty() ? &kNoData : text.data(), text.size(), out, &length, EVP_md5(), nullptr) != 1 ||
        length != kSettingsDigestSize) {
        return false;
    }
    std::memcpy(digest, out, kSettingsDigestSize);
    return true;
}

std::size_t windowCount(std::size_t paddedSize) {
    // Example P = 40: (40 - 16) / 12 + 1 = 3 windows, at 0, 12 and 24, and the last one ends at
    // 40.
    return (paddedSize - kSettingsWindowSize) / kSettingsWindowStep + 1;
}

}  // namespace

std::size_t settingsPaddedSize(std::size_t textLength) noexcept {
    const std::size_t needed = textLength + 1;
    // A text of up to 15 bytes, plus its NUL, fits in one window.
    if (needed < kSettingsWindowSize + 1) return kSettingsWindowSize;
    const std::size_t beyond = needed - kSettingsWindowSize;
    // Example: for a 20-byte text, needed is 21 and beyond is 5, which rounds up to 12, so P = 28
    // with two windows.
    return kSettingsWindowSize + (beyond + kSettingsWindowStep - 1) / kSettingsWindowStep * kSettingsWindowStep;
}

bool isValidSettingsValueSize(std::size_t size) noexcept {
    constexpr std::size_t kSmallest = kSettingsDigestSize + kSettingsWindowSize;
    // 32 is the digest plus one window; 44 and 56 pass, 40 does not.
    return size >= kSmallest && (size - kSmallest) % kSettingsWindowStep == 0;
}

std::vector<std::uint8_t> encodeSettingsValue(std::string_view text, const SettingsKey& key) {
    // Cutting the text at its first NUL means the first NUL in the payload always marks where the
    // text ends.
    text = text.substr(0, text.find('\0'));
    const std::size_t padded = settingsPaddedSize(text.size());
    std::vector<std::uint8_t> value(kSettingsDigestSize + padded, 0);
    std::uint8_t digest[kSettingsDigestSize];
    if (!md5(text, digest)) return {};
    std::memcpy(value.data(), digest, kSettingsDigestSize);
    std::uint8_t* payload = value.data() + kSettingsDigestSize;
    // The vector starts as all zeros, so the NUL and the padding after the text need no separate
    // writes.
    std::copy(text.begin(), text.end(), payload);
    BlockCipher cipher(key, true);
    for (std::size_t i = 0; i < windowCount(padded); ++i) {
        if (!cipher.apply(payload + i * kSettingsWindowStep)) return {};
    }
    return value;
}

std::optional<std::string> decodeSettingsValue(std::span<const std::uint8_t> value, const SettingsKey& key) {
    if (!isValidSettingsValueSize(value.size())) return std::nullopt;
    std::vector<std::uint8_t> payload(value.begin() + kSettingsDigestSize, value.end());
    BlockCipher cipher(key, false);
    // The windows overlap by 4 bytes, so each encryption changes bytes that the one before it
    // produced; undoing the last one first restores each window's input.
    for (std::size_t i = windowCount(payload.size()); i-- > 0;) {
        if (!cipher.apply(payload.data() + i * kSettingsWindowStep)) return std::nullopt;
    }
    const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    // Without a NUL the decrypted bytes cannot hold a text.
    if (end == payload.end()) return std::nullopt;
    std::string text(payload.begin(), end);
    std::uint8_t digest[kSettingsDigestSize];
    // The text is accepted only when its MD5 equals the unencrypted first 16 bytes of the value.
    if (!md5(text, digest) || std::memcmp(digest, value.data(), kSettingsDigestSize) != 0) return std::nullopt;
    return text;
}

}  // namespace netvan
