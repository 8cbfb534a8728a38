/*
 * Gives the client transport a default destructor, a flush that does nothing and returns 0, and an
 * execute that discards its option.
 */
#include "kvt/xmlrpc/client.h"

namespace KvtXmlRpc {

XmlRpcClientTransport::~XmlRpcClientTransport() = default;

std::int32_t XmlRpcClientTransport::flush() {
    return 0;
}

std::int32_t XmlRpcClientTransport::execute(const std::string& request, std::string& response,
                                            std::int32_t /*option*/) {
    return execute(request, response);
}

}  // namespace KvtXmlRpc
