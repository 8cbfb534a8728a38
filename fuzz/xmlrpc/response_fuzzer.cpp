// XmlRpcClient::parseResponse on arbitrary bytes, through a call whose
// transport answers with them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kvt/xmlrpc/client.h"
#include "kvt/xmlrpc/report.h"

namespace {

// Transport stub whose execute copies answer into the response and reports 0, so every input
// reaches the client's response parsing; the other calls also report 0.
class BytesTransport : public KvtXmlRpc::XmlRpcClientTransport {
  public:
    using XmlRpcClientTransport::execute;
    std::int32_t setTimeout(std::int32_t) override { return 0; }
    std::int32_t connect() override { return 0; }
    std::int32_t disconnect() override { return 0; }
    std::int32_t execute(const std::string&, std::string& response) override {
        response = answer;
        return 0;
    }
    std::string answer;
};

// Keeps the fuzzer's output readable.
class SilentErrors : public KvtXmlRpc::XmlRpcErrorHandler {
  public:
    void error(const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A function-local static, so the handler object outlives each run.
    static SilentErrors silent;
    KvtXmlRpc::XmlRpcReport::setErrorHandler(&silent);

    BytesTransport transport;
    transport.answer.assign(reinterpret_cast<const char*>(data), size);
    KvtXmlRpc::XmlRpcClient client(&transport);
    KvtXmlRpc::XmlRpcVariant result;
    const std::int32_t status = client.execute("fuzz", nullptr, result);
    // A call must either succeed with a set result or fail with kXmlRpcParseFailed and leave the
    // result unset; any other status, or a mismatch, aborts.
    if ((status == 0) != result.isSet() || (status != 0 && status != KvtXmlRpc::kXmlRpcParseFailed)) {
        std::abort();
    }
    return 0;
}
