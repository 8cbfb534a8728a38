// EtherXmlRpcClientTransport: carries one XML-RPC request over an open device
// session and reads the answer back. The request goes out as an HTTP-style
// POST behind the 4-byte prefix of a device link request (command 70, header
// length 4); the answer is an HTTP-style header, a blank line and a body cut
// at its Content-length. Only the end of the header and the Content-length
// are taken from the answer's header.
//
// Limits of our own (a device that never ends its header or announces a
// huge body must not make the caller's memory grow without bound): the answer
// header is read up to kMaxResponseHeader bytes, the body may announce at
// most kMaxResponseBody bytes; beyond either the exchange ends with -5.
#pragma once

#include <cstdint>
#include <string>

#include "kvt/xmlrpc/client.h"
#include "xmlrpc_transport/session_channel.h"

namespace netvan {

inline constexpr std::int32_t kTransportFailed = -5;       // no or invalid Content-length, limits
inline constexpr std::int32_t kHeaderIncomplete = -3266;  // readHeader: read another piece
inline constexpr std::size_t kMaxResponseHeader = 64 * 1024;
inline constexpr std::int32_t kMaxResponseBody = 16 * 1024 * 1024;

// The 4 bytes before the request text: u16 70, u16 4, little-endian.
inline constexpr char kRequestPrefix[4] = {0x46, 0x00, 0x04, 0x00};

class EtherXmlRpcClientTransport final : public KvtXmlRpc::XmlRpcClientTransport {
  public:
    // The channel carries the session's bytes and must outlive the object.
    EtherXmlRpcClientTransport(std::int32_t session, SessionChannel& channel) noexcept
        : m_session(session), m_channel(channel) {}

    std::int32_t setTimeout(std::int32_t) override { return 0; }
    std::int32_t connect() override { return 0; }
    std::int32_t disconnect() override { return 0; }
    std::int32_t flush() override { return 0; }
    using XmlRpcClientTransport::execute;
    // The whole exchange; 0, or the first failure (link codes unchanged, -5).
    std::int32_t execute(const std::string& request, std::string& response) override;

    // The steps of the exchange, public for tests and fuzz targets.
    std::int32_t writeRequest(const std::string& body);
    // One receive, then a scan of all header bytes so far: 0 when the header
    // is complete (the body bytes after it are in responseText()),
    // kHeaderIncomplete when more must be read, else a failure.
    std::int32_t readHeader();
    // Receives until the body holds at least the content length.
    std::int32_t readResponse();

    std::int32_t session() const noexcept { return m_session; }
    std::int32_t contentLength() const noexcept { return m_contentLength; }
    const std::string& requestText() const noexcept { return m_request; }
    const std::string& headerText() const noexcept { return m_header; }
    const std::string& responseText() const noexcept { return m_response; }

  private:
    std::string m_request;
    std::string m_header;
    std::string m_response;
    std::int32_t m_contentLength = 0;
    std::int32_t m_session;
    SessionChannel& m_channel;
};

// The header lines of a request whose body has bodyLength bytes.
std::string requestHeader(std::size_t bodyLength);

}  // namespace netvan
