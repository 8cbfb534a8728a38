/*
 * Holds a message and a code; what() returns the message's characters while the exception lives.
 */
#include "kvt/xmlrpc/exception.h"

#include <utility>

namespace KvtXmlRpc {

XmlRpcException::XmlRpcException(std::string message, std::int32_t code)
    : m_message(std::move(message)), m_code(code) {}

const char* XmlRpcException::what() const noexcept {
    return m_message.c_str();
}

}  // namespace KvtXmlRpc
