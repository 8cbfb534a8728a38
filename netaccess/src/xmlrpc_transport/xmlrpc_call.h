// One XML-RPC exchange on a device session, as the exports run it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kvt/xmlrpc/variant.h"

namespace netvan {

// The request body goes out as it is; response gets the answer's body (empty
// on failure). 0 or the transport's code.
std::int32_t passThroughCall(std::int32_t session, const std::string& request, std::string& response);

// Calls method with paramsText (one value in XML-RPC text; nullptr: no
// parameter). On 0, result and isFault hold the answer. An XML-RPC exception
// becomes -5; other codes are the client's and the transport's.
std::int32_t executeCall(std::int32_t session, std::string_view method, const char* paramsText,
                         KvtXmlRpc::XmlRpcVariant& result, bool& isFault);
std::int32_t executeCall(std::int32_t session, std::string_view method, const KvtXmlRpc::XmlRpcVariant& params,
                         KvtXmlRpc::XmlRpcVariant& result, bool& isFault);

// The XML text of a result, in the tag form it arrived in.
std::string resultText(const KvtXmlRpc::XmlRpcVariant& result);

}  // namespace netvan
