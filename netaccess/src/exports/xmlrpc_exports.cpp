// The four XML-RPC exports: finished XML text passed through, or a call built
// from a method name and parameters; results in string objects or in global
// memory blocks that the caller frees.
#include <string>

#include "frame/export_guard.h"
#include "netvan20.h"
#include "xmlrpc_transport/ether_xmlrpc_transport.h"
#include "xmlrpc_transport/netvan_string.h"
#include "xmlrpc_transport/xmlrpc_call.h"

namespace {

// -9 is the same code that Ether_StringSet returns for a missing argument.
constexpr int32_t kMissingArgument = -9;

// The parameter text of an Execute call: an empty text means no parameter.
const char* paramsOrNone(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

// result and isFault are written only on status 0; a failed call leaves both untouched.
int32_t executeToText(int32_t session, const char* methodName, const std::string& params, std::string& result,
                      uint8_t& isFault) {
    KvtXmlRpc::XmlRpcVariant value;
    bool fault = false;
    const int32_t status = netvan::executeCall(session, methodName, paramsOrNone(params), value, fault);
    if (status != 0) return status;
    result = netvan::resultText(value);
    isFault = fault ? 1 : 0;
    return 0;
}

}  // namespace

// The response object receives the body even when the call's status is nonzero. Only a failed
// assignment replaces that status with kTransportFailed.
extern "C" int32_t Ether_XMLRPCCall(int32_t session, const NETVAN_STRING* request, NETVAN_STRING* response) {
    if (request == nullptr || response == nullptr) return kMissingArgument;
    return netvan::guarded([&] {
        std::string body;
        const int32_t status = netvan::passThroughCall(session, std::string(netvan::textOf(*request)), body);
        if (!netvan::assignText(*response, body)) return netvan::kTransportFailed;
        return status;
    });
}

// The body is copied into a global block even after a failed call, so the caller frees
// *responseOut whenever it is non-null. A null copy reports kTransportFailed.
extern "C" int32_t Ether_XMLRPCCallPtr(int32_t session, const char* requestText, char** responseOut) {
    if (requestText == nullptr || responseOut == nullptr) return kMissingArgument;
    return netvan::guarded([&] {
        std::string body;
        const int32_t status = netvan::passThroughCall(session, requestText, body);
        *responseOut = netvan::globalCopy(body);
        return *responseOut == nullptr ? netvan::kTransportFailed : status;
    });
}

// An empty params text sends the call without parameters. result and *isFaultOut change only on
// success.
extern "C" int32_t Ether_XMLRPCExecute(int32_t session, const char* methodName, const NETVAN_STRING* params,
                                       NETVAN_STRING* result, uint8_t* isFaultOut) {
    if (methodName == nullptr || params == nullptr || result == nullptr || isFaultOut == nullptr)
        return kMissingArgument;
    return netvan::guarded([&] {
        std::string text;
        uint8_t fault = 0;
        const int32_t status =
            executeToText(session, methodName, std::string(netvan::textOf(*params)), text, fault);
        if (status != 0) return status;
        if (!netvan::assignText(*result, text)) return netvan::kTransportFailed;
        *isFaultOut = fault;
        return 0;
    });
}

extern "C" int32_t Ether_XMLRPCExecutePtr(int32_t session, const char* methodName, const char* paramsText,
                                          char** resultOut, uint8_t* isFaultOut) {
    if (methodName == nullptr || paramsText == nullptr || resultOut == nullptr || isFaultOut == nullptr)
        return kMissingArgument;
    return netvan::guarded([&] {
        std::string text;
        uint8_t fault = 0;
        // A paramsText of "" is turned into an empty std::string and so sends no parameter.
        const int32_t status = executeToText(session, methodName, paramsText, text, fault);
        if (status != 0) return status;
        *resultOut = netvan::globalCopy(text);
        if (*resultOut == nullptr) return netvan::kTransportFailed;
        *isFaultOut = fault;
        return 0;
    });
}
