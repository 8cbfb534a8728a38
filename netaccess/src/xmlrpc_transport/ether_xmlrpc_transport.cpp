/*
 * Runs an XML-RPC exchange over a SessionChannel. execute sends the HTTP-style request behind the
 * fixed prefix, then calls readHeader until the header's end has arrived. readHeader takes the
 * Content-length from the header and moves any body bytes already received into m_response.
 * readResponse then receives until the body reaches that length. m_header and m_response are
 * reused and cleared at the start of each exchange, so the steps must run in this order.
 */
#include "xmlrpc_transport/ether_xmlrpc_transport.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string_view>

#include "kvt/xmlrpc/report.h"
#include "xmlrpc_transport/header_scan.h"

namespace netvan {

using KvtXmlRpc::XmlRpcReport;

std::string requestHeader(std::size_t bodyLength) {
    std::string header;
    for (const char* piece : {"POST ", "/RPC2", " HTTP/1.1\r\nUser-Agent: ", "ZEZORUVOV++ 1.0", "\r\nHost: ",
                              "kvtDevice", ":1200\r\nContent-Type: text/xml\r\nContent-length: "}) {
        header += piece;
    }
    char length[32];
    // For a 120-byte body the header ends with "Content-length: 120\r\n\r\n".
    std::snprintf(length, sizeof length, "%d\r\n\r\n", static_cast<int>(bodyLength));
    return header + length;
}

std::int32_t EtherXmlRpcClientTransport::execute(const std::string& request, std::string& response) {
    response.clear();
    if (const std::int32_t sent = writeRequest(request); sent != 0) return sent;
    m_header.clear();
    m_response.clear();
    std::int32_t status = kHeaderIncomplete;
    while (status == kHeaderIncomplete) status = readHeader();
    if (status != 0) return status;
    if (const std::int32_t read = readResponse(); read != 0) return read;
    // m_response is cleared after the move so no stale body is left for the next exchange.
    response = std::move(m_response);
    m_response.clear();
    return 0;
}

std::int32_t EtherXmlRpcClientTransport::writeRequest(const std::string& body) {
    m_request = requestHeader(body.size()) + body;
    // The prefix is passed with its full size of 4, so its zero bytes are sent too.
    return m_channel.sendFrame(std::string_view(kRequestPrefix, sizeof kRequestPrefix), m_request);
}

std::int32_t EtherXmlRpcClientTransport::readHeader() {
    if (const std::int32_t received = m_channel.receiveChunk(m_header); received != 0) return received;
    XmlRpcReport::reportLog(4, "EtherXmlRpcClientTransport::readHeader: client has read %d bytes",
                            static_cast<int>(m_header.size()));
    const HeaderScan scan = scanHeader(m_header);
    if (!scan.bodyStart) {
        // Without a header end, reading goes on until kMaxResponseHeader bytes have arrived; at
        // that point the exchange fails with -5.
        if (m_header.size() >= kMaxResponseHeader) {
            XmlRpcReport::reportError(
                "Error EtherXmlRpcClientTransport::readHeader: No header end within %d bytes",
                static_cast<int>(kMaxResponseHeader));
            return kTransportFailed;
        }
        return kHeaderIncomplete;
    }
    if (!scan.lengthStart) {
        XmlRpcReport::reportError("Error EtherXmlRpcClientTransport::readHeader: No Content-length specified");
        return kTransportFailed;
    }
    // Values above the 32-bit range come back clamped, so they fail the body limit below instead
    // of wrapping.
    m_contentLength = decimalAt(m_header, *scan.lengthStart);
    if (m_contentLength <= 0) {
        XmlRpcReport::reportError(
            "Error in EtherXmlRpcClientTransport::readHeader: Invalid Content-length specified (%d).",
            static_cast<int>(m_contentLength));
        return kTransportFailed;
    }
    if (m_contentLength > kMaxResponseBody) {
        XmlRpcReport::reportError(
            "Error in EtherXmlRpcClientTransport::readHeader: Content-length %d is above the limit of %d bytes.",
            static_cast<int>(m_contentLength), static_cast<int>(kMaxResponseBody));
        return kTransportFailed;
    }
    XmlRpcReport::reportLog(4, "client read content length: %d", static_cast<int>(m_contentLength));
    const std::string_view body = std::string_view(m_header).substr(*scan.bodyStart);
    // Only the bytes before the first zero byte of the piece after the header are kept as the
    // start of the body.
    m_response.assign(body.substr(0, body.find('\0')));
    m_header.clear();
    return 0;
}

std::int32_t EtherXmlRpcClientTransport::readResponse() {
    // The loop ends once at least contentLength bytes have arrived; the max keeps the cast from
    // seeing a negative length.
    while (m_response.size() < static_cast<std::size_t>(std::max<std::int32_t>(m_contentLength, 0))) {
        if (const std::int32_t received = m_channel.receiveChunk(m_response); received != 0) return received;
    }
    XmlRpcReport::reportLog(3, "EtherXmlRpcClientTransport::readResponse (read %d bytes)",
                            static_cast<int>(m_response.size()));
    XmlRpcReport::reportLog(5, "response:\n%s", m_response.c_str());
    return 0;
}

}  // namespace netvan
