// XmlRpcClient: turns one remote call into a request text, lets a transport
// exchange it for the answer text and reads the answer into a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kvt/xmlrpc/variant.h"

namespace KvtXmlRpc {

// Result codes of XmlRpcClient::execute besides 0 and the transport's own.
inline constexpr std::int32_t kXmlRpcNoTransport = -9;
inline constexpr std::int32_t kXmlRpcBuildFailed = -4300;
inline constexpr std::int32_t kXmlRpcParseFailed = -4317;

// The transport interface. The virtual operations are declared in their
// fixed slot order; the client calls only the two-argument execute, once per
// call. A derived class that overrides it should add
// `using XmlRpcClientTransport::execute;` so the other overload stays visible.
class XmlRpcClientTransport {
  public:
    virtual ~XmlRpcClientTransport();
    // Slots 2 to 5: connection housekeeping for transports that own a
    // connection; the device transport does nothing in them and returns 0.
    virtual std::int32_t setTimeout(std::int32_t timeoutMs) = 0;
    virtual std::int32_t connect() = 0;
    virtual std::int32_t disconnect() = 0;
    virtual std::int32_t flush();  // returns 0
    // Ignores option and runs the two-argument execute.
    virtual std::int32_t execute(const std::string& request, std::string& response, std::int32_t option);
    // Sends request and fills response; 0 on success, else the transport's code.
    virtual std::int32_t execute(const std::string& request, std::string& response) = 0;
};

class XmlRpcClient {
  public:
    // The transport is not owned; nullptr makes every call fail with -9.
    explicit XmlRpcClient(XmlRpcClientTransport* transport) noexcept;
    virtual ~XmlRpcClient();
    XmlRpcClient(const XmlRpcClient&) = delete;
    XmlRpcClient& operator=(const XmlRpcClient&) = delete;

    // Replaces the request text. paramsText is one parameter already in
    // XML-RPC form; nullptr means no parameter.
    virtual void buildRequest(std::string_view methodName, const char* paramsText);
    // A parameter part is written only for a valid value, in the tag form of
    // the value's own short-tag flag.
    virtual void buildRequest(std::string_view methodName, const XmlRpcVariant& params);
    // Reads the response text into result; true when a valid value was read.
    // Unreadable answers are reported to the error handler.
    virtual bool parseResponse(XmlRpcVariant& result);

    // One call. Returns 0 when an answer was received and read (see isFault),
    // -9 without a transport, -4300 when the request could not be built,
    // -4317 when the answer could not be read, or the transport's own code.
    // The result is cleared first; request and response texts are empty
    // afterwards. Exceptions of the transport pass through.
    std::int32_t execute(std::string_view methodName, const char* paramsText, XmlRpcVariant& result);
    std::int32_t execute(std::string_view methodName, const XmlRpcVariant& params, XmlRpcVariant& result);

    // True when the last answer carried a fault; the fault's struct is the
    // result of that call.
    bool isFault() const noexcept { return m_fault; }

    const std::string& requestText() const noexcept { return m_request; }
    const std::string& responseText() const noexcept { return m_response; }

  private:
    template <typename Build>
    std::int32_t runCall(Build&& build, XmlRpcVariant& result);

    std::string m_request;
    std::string m_response;
    bool m_fault = false;
    XmlRpcClientTransport* m_transport;
};

}  // namespace KvtXmlRpc
