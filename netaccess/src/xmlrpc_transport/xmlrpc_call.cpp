/*
 * Runs one XML-RPC exchange on a device session per call. Each call builds its own
 * DeviceLinkChannel and EtherXmlRpcClientTransport on the stack, so nothing is kept between calls.
 * passThroughCall hands the raw body to the transport, while both executeCall overloads go through
 * runClient, which adds an XmlRpcClient for the method and parameters and turns its exceptions
 * into a code.
 */
#include "xmlrpc_transport/xmlrpc_call.h"

#include "kvt/xmlrpc/client.h"
#include "kvt/xmlrpc/exception.h"
#include "xmlrpc_transport/device_link_channel.h"
#include "xmlrpc_transport/ether_xmlrpc_transport.h"

namespace netvan {
namespace {

template <class Params>
std::int32_t runClient(std::int32_t session, std::string_view method, const Params& params,
                       KvtXmlRpc::XmlRpcVariant& result, bool& isFault) {
    // Declared before the transport that is built on it, so it is destroyed after the transport.
    DeviceLinkChannel channel(session);
    EtherXmlRpcClientTransport transport(session, channel);
    KvtXmlRpc::XmlRpcClient client(&transport);
    try {
        const std::int32_t status = client.execute(method, params, result);
        // isFault is set only on status 0; on any other code it keeps the caller's value.
        if (status == 0) isFault = client.isFault();
        return status;
    } catch (const KvtXmlRpc::XmlRpcException&) {
        return kTransportFailed;
    }
}

}  // namespace

std::int32_t passThroughCall(std::int32_t session, const std::string& request, std::string& response) {
    DeviceLinkChannel channel(session);
    EtherXmlRpcClientTransport transport(session, channel);
    return transport.execute(request, response);
}

std::int32_t executeCall(std::int32_t session, std::string_view method, const char* paramsText,
                         KvtXmlRpc::XmlRpcVariant& result, bool& isFault) {
    return runClient(session, method, paramsText, result, isFault);
}

std::int32_t executeCall(std::int32_t session, std::string_view method, const KvtXmlRpc::XmlRpcVariant& params,
                         KvtXmlRpc::XmlRpcVariant& result, bool& isFault) {
    return runClient(session, method, params, result, isFault);
}

std::string resultText(const KvtXmlRpc::XmlRpcVariant& result) {
    return result.writeText(result.usesShortTags() ? KvtXmlRpc::XmlRpcVariant::kShortTags
                                                   : KvtXmlRpc::XmlRpcVariant::kLongTags);
}

}  // namespace netvan
