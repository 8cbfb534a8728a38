/*
 * Drives the challenge exchange. runChallengeExchange sends params, hands each answer to
 * examineChallengeAnswer, and calls again for as long as the step says so. examineChallengeAnswer
 * turns a fault into its code and any iRet other than a demand into the final result. On a demand
 * it writes the computed response into params["Challenge"], which the next call carries along with
 * the unchanged "Context". An XML-RPC exception raised while reading the answer becomes its code
 * and does not escape.
 */
#include "password/challenge_exchange.h"

#include <array>
#include <cstring>

#include "kvt/common/password_digest.h"
#include "kvt/xmlrpc/exception.h"

namespace netvan {

using KvtXmlRpc::XmlRpcVariant;

namespace {

const XmlRpcVariant& member(const XmlRpcVariant& answer, const char* name) {
    return answer.asStruct().at(name);
}

}  // namespace

ChallengeStep examineChallengeAnswer(const XmlRpcVariant& answer, bool isFault, const char* password,
                                     XmlRpcVariant& params) {
    try {
        if (isFault) {
            if (!answer.containsMember("faultCode")) return {false, kMalformedChallengeAnswer};
            return {false, member(answer, "faultCode").asInt()};
        }
        if (!answer.containsMember("iRet")) return {false, kMalformedChallengeAnswer};
        const std::int32_t iRet = member(answer, "iRet").asInt();
        if (iRet != kChallengeStillDemanded) return {false, iRet};
        if (!answer.containsMember("Challenge")) return {false, kMalformedChallengeAnswer};
        const std::string& challenge = member(answer, "Challenge").asString();
        const kvt::PasswordDigestPtr digest = kvt::makePasswordDigest();
        std::array<char, kvt::kDigestOutSize> response{};
        // A missing digest object and a failed respond both end the exchange with
        // kResponseNotComputable, and params is left as it was.
        if (!digest || !digest->respond(password, reinterpret_cast<const unsigned char*>(challenge.data()),
                                        challenge.size(), response.data(), response.size())) {
            return {false, kResponseNotComputable};
        }
        params["Challenge"].asString() = response.data();
        return {true, 0};
    } catch (const KvtXmlRpc::XmlRpcException& error) {
        return {false, error.code()};
    }
}

std::int32_t runChallengeExchange(const char* password, const char* context, const ChallengeCall& call) {
    XmlRpcVariant params;
    params["Context"].asString() = context;
    // Each round is one call. After kMaxChallengeRounds (16) demands in a row the loop stops and
    // gives kChallengeStillDemanded, the same value a demand's iRet carries.
    for (int round = 0; round < kMaxChallengeRounds; ++round) {
        XmlRpcVariant answer;
        bool isFault = false;
        const std::int32_t status = call(params, answer, isFault);
        // A non-zero status from the call ends the exchange before the answer is looked at.
        if (status != 0) return status;
        const ChallengeStep step = examineChallengeAnswer(answer, isFault, password, params);
        if (!step.again) return step.result;
    }
    return kChallengeStillDemanded;
}

}  // namespace netvan
