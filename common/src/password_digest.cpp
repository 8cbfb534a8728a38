// The one implementation of PasswordDigest: CRC register, expansion and MD5.
#include "kvt/common/password_digest.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "kvt/common/digest_building_blocks.h"

namespace kvt {
namespace {

// The bytes that one digest or response is computed over, formed in place in
// the order given, without separators.
template <std::size_t Capacity>
class Concatenation {
  public:
    void append(const void* data, std::size_t length) noexcept {
        std::memcpy(bytes_.data() + size_, data, length);
        size_ += length;
    }
    void append(const Expansion& expansion) noexcept { append(expansion.data(), expansion.size()); }

    bool md5HexInto(char* out) const noexcept {
        char hex[kMd5HexSize];
        if (!md5Hex(bytes_.data(), size_, hex)) {
            return false;
        }
        std::memcpy(out, hex, sizeof hex);
        return true;
    }

  private:
    std::array<std::uint8_t, Capacity> bytes_{};
    std::size_t size_ = 0;
};

class Md5PasswordDigest final : public PasswordDigest {
  public:
    void release() noexcept override { delete this; }

    bool digest(const char* text, char* out, std::size_t outSize) noexcept override {
        if (text == nullptr || out == nullptr || outSize < kDigestOutSize) {
            return false;
        }
        const std::size_t length = ::strnlen(text, kDigestTextMax + 1);
        if (length > kDigestTextMax) {
            return false;
        }
        Concatenation<kDigestTextMax + kExpansionSize + kDigestTextMax> input;
        input.append(text, length);
        input.append(expandValue(crc_.crcRegister(text, length)));
        input.append(text, length);
        return input.md5HexInto(out);
    }

    bool respond(const char* password, const unsigned char* challenge, std::size_t challengeLength, char* out,
                 std::size_t outSize) noexcept override {
        char key[kDigestOutSize];
        if (!digest(password, key, sizeof key)) {
            return false;
        }
        return respondWithDigest(key, challenge, challengeLength, out, outSize);
    }

    bool respondWithDigest(const char* key, const unsigned char* challenge, std::size_t challengeLength,
                           char* out, std::size_t outSize) noexcept override {
        if (key == nullptr || challenge == nullptr || challengeLength > kChallengeMax || out == nullptr ||
            outSize < kDigestOutSize) {
            return false;
        }
        const std::size_t keyLength = ::strnlen(key, kResponseKeyMax + 1);
        if (keyLength > kResponseKeyMax) {
            return false;
        }
        Concatenation<kExpansionSize + kResponseKeyMax + kExpansionSize + kChallengeMax> input;
        input.append(expandValue(crc_.crcRegister(key, keyLength)));
        input.append(key, keyLength);
        input.append(expandValue(crc_.crcRegister(challenge, challengeLength)));
        input.append(challenge, challengeLength);
        return input.md5HexInto(out);
    }

  private:
    Crc32Table crc_{kCrc32Polynomial};
};

}  // namespace

PasswordDigest* createPasswordDigest() noexcept {
    return new (std::nothrow) Md5PasswordDigest();
}

}  // namespace kvt
