// A transport that answers every request with a fixed response and status,
// and keeps the requests it got.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvt/xmlrpc/client.h"

namespace KvtXmlRpc::testing {

class CannedTransport : public XmlRpcClientTransport {
  public:
    using XmlRpcClientTransport::execute;

    std::int32_t setTimeout(std::int32_t) override { return 0; }
    std::int32_t connect() override { return 0; }
    std::int32_t disconnect() override { return 0; }
    std::int32_t execute(const std::string& request, std::string& response) override {
        requests.push_back(request);
        response = answer;
        return status;
    }

    std::string answer;
    std::int32_t status = 0;
    std::vector<std::string> requests;
};

}  // namespace KvtXmlRpc::testing
