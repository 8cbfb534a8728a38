// PasswordDigest: turns a device password into its 32-character digest and
// answers a device's log-in challenge with a response digest, so that the
// password itself never travels nor rests in clear text.
//
// The object lives on the heap: createPasswordDigest() makes it, release()
// destroys it. Every operation writes 32 lowercase hexadecimal characters and
// a NUL to `out` and gives true, or gives false and leaves `out` unspecified.
#ifndef KVT_COMMON_PASSWORD_DIGEST_H
#define KVT_COMMON_PASSWORD_DIGEST_H

#include <cstddef>
#include <memory>

namespace kvt {

// Longest password (without its NUL) that digest() accepts.
inline constexpr std::size_t kDigestTextMax = 128;
// Longest key (without its NUL) that respondWithDigest() accepts.
inline constexpr std::size_t kResponseKeyMax = 33;
// Longest challenge in bytes.
inline constexpr std::size_t kChallengeMax = 1024;
// Smallest output buffer: 32 characters and the NUL.
inline constexpr std::size_t kDigestOutSize = 33;

class PasswordDigest {
  public:
    virtual ~PasswordDigest() = default;

    // Destroys the object.
    virtual void release() noexcept = 0;

    // out = MD5 hex of: text, expansion of the CRC register of text, text.
    // False when text or out is missing, text is longer than kDigestTextMax
    // or outSize is below kDigestOutSize.
    virtual bool digest(const char* text, char* out, std::size_t outSize) noexcept = 0;

    // digest(password) into a 33-byte buffer, then respondWithDigest() with
    // that digest as the key.
    virtual bool respond(const char* password, const unsigned char* challenge, std::size_t challengeLength,
                         char* out, std::size_t outSize) noexcept = 0;

    // out = MD5 hex of: expansion of the CRC register of key, key, expansion of
    // the CRC register of the challenge bytes, the challenge bytes. False when
    // key is missing or longer than kResponseKeyMax, challenge is missing or
    // challengeLength is above kChallengeMax, out is missing or outSize is
    // below kDigestOutSize.
    virtual bool respondWithDigest(const char* key, const unsigned char* challenge,
                                   std::size_t challengeLength, char* out, std::size_t outSize) noexcept = 0;

  protected:
    PasswordDigest() = default;
    PasswordDigest(const PasswordDigest&) = delete;
    PasswordDigest& operator=(const PasswordDigest&) = delete;
};

// A new digest object on the heap; null when it cannot be created. The caller
// destroys it with release().
PasswordDigest* createPasswordDigest() noexcept;

struct PasswordDigestRelease {
    void operator()(PasswordDigest* digest) const noexcept {
        if (digest != nullptr) {
            digest->release();
        }
    }
};
using PasswordDigestPtr = std::unique_ptr<PasswordDigest, PasswordDigestRelease>;

// createPasswordDigest() with release() at the end of the scope.
inline PasswordDigestPtr makePasswordDigest() noexcept {
    return PasswordDigestPtr(createPasswordDigest());
}

}  // namespace kvt

#endif
