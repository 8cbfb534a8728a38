// The "RequestChallenge" exchange with a device: the call with the caller's
// context, and while the device answers iRet -4309 with a challenge, the
// call again carrying the response computed from the password.
//
// The device decides how often it demands a challenge; so that a device
// that never stops cannot hold the caller for ever, the exchange makes at
// most kMaxChallengeRounds calls and then gives kChallengeStillDemanded.
#pragma once

#include <cstdint>
#include <functional>

#include "kvt/xmlrpc/variant.h"

namespace netvan {

inline constexpr int kMaxChallengeRounds = 16;
inline constexpr std::int32_t kChallengeStillDemanded = -4309;  // iRet of a challenge demand
inline constexpr std::int32_t kMalformedChallengeAnswer = -4317;
// The response cannot be computed (a password above 128 bytes, a challenge
// above 1024): nothing more is sent.
inline constexpr std::int32_t kResponseNotComputable = -6;

// What to do after one answer.
struct ChallengeStep {
    bool again = false;       // send params again (they now carry "Challenge")
    std::int32_t result = 0;  // the final result when not again
};

// Examines one answer; on a challenge demand puts the response into
// params["Challenge"]. Type mismatches in the answer give the XML-RPC
// error's code.
ChallengeStep examineChallengeAnswer(const KvtXmlRpc::XmlRpcVariant& answer, bool isFault, const char* password,
                                     KvtXmlRpc::XmlRpcVariant& params);

// One call: (params, result out, fault out) -> status.
using ChallengeCall =
    std::function<std::int32_t(const KvtXmlRpc::XmlRpcVariant&, KvtXmlRpc::XmlRpcVariant&, bool&)>;

// The whole exchange; the device's final iRet, a call's status, the fault's
// code, or the codes above.
std::int32_t runChallengeExchange(const char* password, const char* context, const ChallengeCall& call);

}  // namespace netvan
