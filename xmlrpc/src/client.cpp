/*
 * Builds an XML-RPC methodCall text in a member string, hands it to a transport that fills the
 * response string, and reads one value out of the methodResponse. Both execute overloads go
 * through runCall, which clears the result, builds, sends once and parses. runCall turns build and
 * parse exceptions into status codes. parseResponse also records whether the answer was a fault,
 * which isFault reports afterwards.
 */
#include "kvt/xmlrpc/client.h"

#include <exception>

#include "kvt/xmlrpc/report.h"
#include "kvt/xmlrpc/tags.h"
#include "writer.h"

namespace KvtXmlRpc {
namespace {

constexpr std::string_view kRequestStart =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<methodCall><methodName>";
constexpr std::string_view kAfterMethodName = "</methodName>\r\n";
constexpr std::string_view kParamsStart = "<params><param>";
constexpr std::string_view kParamsEnd = "</param></params>";
constexpr std::string_view kRequestEnd = "</methodCall>\r\n";

constexpr const char* kNoMethodResponse =
    "XmlRpcClient::parseResponse(): Invalid response - no methodResponse. Response:\n%s";
constexpr const char* kNoParamOrFault =
    "XmlRpcClient::parseResponse(): Invalid response - no param or fault tag. Response:\n%s";
constexpr const char* kInvalidValue = "XmlRpcClient::parseResponse(): Invalid response value. Response:\n%s";

// Writes the request text around an optional parameter part.
template <typename WriteParam>
void composeRequest(std::string& request, std::string_view methodName, bool hasParam,
                    WriteParam&& writeParam) {
    request.clear();
    request.append(kRequestStart);
    request.append(methodName);
    request.append(kAfterMethodName);
    if (hasParam) {
        request.append(kParamsStart);
        writeParam(request);
        request.append(kParamsEnd);
    }
    request.append(kRequestEnd);
}

}  // namespace

XmlRpcClient::XmlRpcClient(XmlRpcClientTransport* transport) noexcept : m_transport(transport) {}

XmlRpcClient::~XmlRpcClient() = default;

void XmlRpcClient::buildRequest(std::string_view methodName, const char* paramsText) {
    // The parameter text is appended as it stands, with no entity encoding; nullptr leaves out the
    // params part entirely.
    composeRequest(m_request, methodName, paramsText != nullptr,
                   [&](std::string& out) { out.append(paramsText); });
}

void XmlRpcClient::buildRequest(std::string_view methodName, const XmlRpcVariant& params) {
    composeRequest(m_request, methodName, params.isSet(),
                   [&](std::string& out) { detail::appendValueText(out, params, params.usesShortTags()); });
}

bool XmlRpcClient::parseResponse(XmlRpcVariant& result) {
    m_fault = false;
    std::size_t offset = 0;
    if (!skipPastTag("<methodResponse>", m_response, offset)) {
        XmlRpcReport::reportError(kNoMethodResponse, m_response.c_str());
        return false;
    }
    std::size_t valueStart = offset;
    // A normal answer needs <params> and then <param>, with only white space before each. Failing
    // that, the search restarts at the same offset for <fault>. Closing tags after the value are
    // not checked.
    if (!(nextTagMatches("<params>", m_response, valueStart) &&
          nextTagMatches("<param>", m_response, valueStart))) {
        valueStart = offset;
        if (!nextTagMatches("<fault>", m_response, valueStart)) {
            XmlRpcReport::reportError(kNoParamOrFault, m_response.c_str());
            m_response.clear();
            return false;
        }
        // The flag is set before the value is read, so a fault whose value fails to read still
        // leaves isFault true.
        m_fault = true;
    }
    if (!result.readText(m_response, valueStart)) {
        XmlRpcReport::reportError(kInvalidValue, m_response.c_str());
        m_response.clear();
        return false;
    }
    return result.isSet();
}

template <typename Build>
std::int32_t XmlRpcClient::runCall(Build&& build, XmlRpcVariant& result) {
    // The result and the fault flag are reset even without a transport, so a -9 call never leaves
    // an old answer behind.
    result.clear();
    m_fault = false;
    if (m_transport == nullptr) {
        return kXmlRpcNoTransport;
    }
    // Both texts are empty between calls, however the call ends.
    struct EmptyTexts {
        XmlRpcClient& client;
        // Declared only after the -9 return, so a call without a transport leaves the texts as
        // they were. Its destructor also runs when the transport throws.
        ~EmptyTexts() {
            client.m_request.clear();
            client.m_response.clear();
        }
    } emptyTexts{*this};

    try {
        build();
    } catch (const std::exception&) {
        return kXmlRpcBuildFailed;
    }
    const std::int32_t status = m_transport->execute(m_request, m_response);
    if (status != 0) {
        return status;
    }
    try {
        // An exception while reading becomes -4317, and the result is cleared so that no partly
        // read value is returned.
        return parseResponse(result) ? 0 : kXmlRpcParseFailed;
    } catch (const std::exception&) {
        result.clear();
        return kXmlRpcParseFailed;
    }
}

std::int32_t XmlRpcClient::execute(std::string_view methodName, const char* paramsText,
                                   XmlRpcVariant& result) {
    return runCall([&] { buildRequest(methodName, paramsText); }, result);
}

std::int32_t XmlRpcClient::execute(std::string_view methodName, const XmlRpcVariant& params,
                                   XmlRpcVariant& result) {
    return runCall([&] { buildRequest(methodName, params); }, result);
}

}  // namespace KvtXmlRpc
