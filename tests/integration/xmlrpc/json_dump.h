// A JSON picture of a value that states every type, for comparison with
// what another implementation reads or wrote.
#pragma once

#include <string>

#include "kvt/xmlrpc/variant.h"

namespace KvtXmlRpc::interop {

// {"type": <type name>, "value": ...}: bytes of strings and names as Latin-1
// code points, dateTime as [year, month, day, hour, minute, second,
// fraction], base64 as lower-case hex, doubles with 17 digits (Infinity, NaN
// as Python's json module reads them).
std::string jsonOf(const XmlRpcVariant& value);

}  // namespace KvtXmlRpc::interop
