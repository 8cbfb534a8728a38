// Device passwords: setting one and answering a challenge with it.
#include <array>
#include <cstring>
#include <string>

#include "kvt/common/password_digest.h"
#include "frame/export_guard.h"
#include "netvan20.h"
#include "password/challenge_exchange.h"
#include "password/password_memory.h"
#include "tunnel/remote_access_init.h"
#include "xmlrpc_transport/ether_xmlrpc_transport.h"

namespace {

// Returned for a missing name, password, challenge or output, for a response buffer that is too
// small, and for a password the digest refuses.
constexpr int32_t kMissingArgument = -6;
// Returned when no digest is stored for the device, so no response can be formed.
constexpr int32_t kNoPasswordKnown = -3294;

}  // namespace

extern "C" int32_t Ether_SetDevicePassword(const char* deviceName, const char* password, uint8_t remember) {
    if (deviceName == nullptr || password == nullptr) return kMissingArgument;
    return netvan::guarded([&] {
        std::array<char, kvt::kDigestOutSize> digest{};
        // An empty password skips the digest step.
        if (password[0] != '\0') {
            const kvt::PasswordDigestPtr digester = kvt::makePasswordDigest();
            if (!digester) return 0;
            // A password the digest cannot take changes nothing: no digest of
            // leftover bytes reaches the device link or the settings.
            if (!digester->digest(password, digest.data(), digest.size())) return kMissingArgument;
        }
        // remember is taken as a flag: any nonzero value counts as true.
        netvan::keepPasswordDigest(deviceName, password, digest.data(), remember != 0);
        return 0;
    });
}

extern "C" int32_t Ether_GetChallengeResponse(const char* deviceName, const char* challenge, char* responseOut,
                                              uint32_t responseSize) {
    // The size check requires room for a full digest output before any work starts.
    if (deviceName == nullptr || challenge == nullptr || responseOut == nullptr || responseSize < kvt::kDigestOutSize)
        return kMissingArgument;
    // Cleared before the guarded work, so every early return inside it leaves the caller an empty
    // string.
    responseOut[0] = '\0';
    return netvan::guarded([&] {
        netvan::initialiseRemoteAccess();
        const std::string key = netvan::knownPasswordDigest(deviceName);
        if (key.empty()) return kNoPasswordKnown;
        const kvt::PasswordDigestPtr digester = kvt::makePasswordDigest();
        if (!digester ||
            !digester->respondWithDigest(key.c_str(), reinterpret_cast<const unsigned char*>(challenge),
                                         std::strlen(challenge), responseOut, responseSize)) {
            // Cleared again, because a failed response may have written part of the buffer.
            responseOut[0] = '\0';
            return netvan::kResponseNotComputable;
        }
        return 0;
    });
}
