#pragma once

#include <cstddef>
#include <string_view>

#include "kvt/xmlrpc/variant.h"

namespace KvtXmlRpc::detail {

// The body of XmlRpcVariant::readText.
bool readValueText(std::string_view text, std::size_t& offset, XmlRpcVariant& out);

}  // namespace KvtXmlRpc::detail
