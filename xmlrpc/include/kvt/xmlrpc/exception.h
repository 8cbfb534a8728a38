// The one error type of the XML-RPC library and its codes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace KvtXmlRpc {

// Codes thrown by the value model.
inline constexpr std::int32_t kXmlRpcTypeError = -4303;       // "type error"
inline constexpr std::int32_t kXmlRpcExpectedArray = -4304;   // "type error: expected an array"
inline constexpr std::int32_t kXmlRpcExpectedStruct = -4306;  // "type error: expected a struct"

// Thrown by the value model on type mismatches. Users of the library catch it
// and turn it into a status code; it never crosses an export.
class XmlRpcException : public std::exception {
  public:
    explicit XmlRpcException(std::string message, std::int32_t code = -1);

    const std::string& message() const noexcept { return m_message; }
    std::int32_t code() const noexcept { return m_code; }
    const char* what() const noexcept override;

  private:
    std::string m_message;
    std::int32_t m_code;
};

}  // namespace KvtXmlRpc
