// The challenge exchange with a device over XML-RPC on an open session.
#include "frame/export_guard.h"
#include "netvan20.h"
#include "password/challenge_exchange.h"
#include "xmlrpc_transport/ether_xmlrpc_transport.h"
#include "xmlrpc_transport/xmlrpc_call.h"

extern "C" int32_t Ether_RequestChallenge(int32_t session, const char* password, const char* context) {
    // The null check runs before guarded, so missing text gives -9 without entering the guard.
    constexpr int32_t kMissingText = -9;
    if (password == nullptr || context == nullptr) return kMissingText;
    return netvan::guarded([&] {
        // The lambda is the exchange's transport: each call goes out as "RequestChallenge" on the
        // captured session, and executeCall fills the answer and the fault flag.
        return netvan::runChallengeExchange(
            password, context,
            [session](const KvtXmlRpc::XmlRpcVariant& params, KvtXmlRpc::XmlRpcVariant& answer, bool& isFault) {
                return netvan::executeCall(session, "RequestChallenge", params, answer, isFault);
            });
    });
}
