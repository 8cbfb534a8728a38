// Reading the device's answer to the reconfiguration command: a method
// response whose single parameter is a struct with an integer "Result".
#include "fixtool/reconfigure_command.h"
#include "kvt/xmlrpc/exception.h"
#include "kvt/xmlrpc/variant.h"

namespace fixtool {
namespace {

using KvtXmlRpc::XmlRpcException;
using KvtXmlRpc::XmlRpcVariant;

constexpr std::string_view kValueTag = "<value>";
constexpr std::string_view kParamCloseTag = "</param>";
constexpr std::string_view kResultMember = "Result";

// The text of the parameter's value: from the first "<value>" on, up to the
// last "</param>" without the one character (a line break) before it.
std::optional<std::string_view> parameterValueText(std::string_view response) {
    const std::size_t start = response.find(kValueTag);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view kept = response.substr(start);
    const std::size_t end = kept.rfind(kParamCloseTag);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    kept = kept.substr(0, end);
    if (!kept.empty()) {
        kept.remove_suffix(1);
    }
    return kept;
}

}  // namespace

SelfstartResponse readSelfstartResponse(std::string_view responseText) {
    SelfstartResponse response;
    const std::optional<std::string_view> valueText = parameterValueText(responseText);
    if (!valueText) {
        return response;
    }
    try {
        XmlRpcVariant value;
        std::size_t offset = 0;
        if (!value.readText(*valueText, offset) || value.typeOf() != XmlRpcVariant::TypeStruct ||
            !value.containsMember(kResultMember)) {
            return response;
        }
        const XmlRpcVariant::ValueStruct& members = value.asStruct();
        response.result = members.find(kResultMember)->second.asInt();
        response.kind = SelfstartResponse::Kind::Result;
    } catch (const XmlRpcException& error) {
        response.kind = SelfstartResponse::Kind::XmlRpcError;
        response.errorText = error.message();
        response.result = error.code();
    }
    return response;
}

}  // namespace fixtool
