#pragma once

#include <string>

#include "kvt/xmlrpc/variant.h"

namespace KvtXmlRpc::detail {

// Appends the text of value in the short or the long tag form; nested values
// use the same form whatever their own flags.
void appendValueText(std::string& out, const XmlRpcVariant& value, bool shortForm);

}  // namespace KvtXmlRpc::detail
