// The answer of a device to an XML-RPC request, fed to the transport in
// pieces: the first byte of the input sets the piece size (1 to 256), the
// rest is what the device sends. The exchange must end (a code or 0) without
// growing beyond its limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "kvt/xmlrpc/report.h"
#include "xmlrpc_transport/ether_xmlrpc_transport.h"

namespace {

class Quiet final : public KvtXmlRpc::XmlRpcErrorHandler {
  public:
    void error(const char*) override {}
};

class Pieces final : public netvan::SessionChannel {
  public:
    Pieces(const std::uint8_t* data, std::size_t size, std::size_t pieceSize) {
        for (std::size_t at = 0; at < size; at += pieceSize)
            m_pieces.emplace_back(reinterpret_cast<const char*>(data) + at, std::min(pieceSize, size - at));
    }
    std::int32_t sendFrame(std::string_view, std::string_view) override { return 0; }
    std::int32_t receiveChunk(std::string& target) override {
        if (m_pieces.empty()) return -3275;
        target += m_pieces.front();
        m_pieces.pop_front();
        return 0;
    }

  private:
    std::deque<std::string> m_pieces;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static Quiet quiet;
    KvtXmlRpc::XmlRpcReport::setErrorHandler(&quiet);
    Pieces channel(data + 1, size - 1, std::size_t{data[0]} + 1);
    netvan::EtherXmlRpcClientTransport transport(1, channel);
    std::string response;
    const std::int32_t status = transport.execute("<methodCall/>", response);
    if (status == 0 && response.size() < static_cast<std::size_t>(transport.contentLength())) __builtin_trap();
    if (transport.headerText().size() > netvan::kMaxResponseHeader + netvan::kReceiveChunkSize) __builtin_trap();
    return 0;
}
