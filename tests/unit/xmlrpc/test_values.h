// Small builders for values in tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvt/xmlrpc/variant.h"

namespace KvtXmlRpc {

// Lets test failures show values as their long-form text.
inline void PrintTo(const XmlRpcVariant& value, std::ostream* os) {
    *os << "type " << value.typeOf() << ": " << value.writeText(XmlRpcVariant::kLongTags);
}

}  // namespace KvtXmlRpc

namespace KvtXmlRpc::testing {

// Each builder starts from an invalid value, whose write access turns it into that type with empty
// content before the assignment.
inline XmlRpcVariant boolValue(bool v) {
    XmlRpcVariant value;
    value.asBool() = v;
    return value;
}
inline XmlRpcVariant intValue(std::int32_t v) {
    XmlRpcVariant value;
    value.asInt() = v;
    return value;
}
inline XmlRpcVariant i8Value(std::int64_t v) {
    XmlRpcVariant value;
    value.asI8() = v;
    return value;
}
inline XmlRpcVariant doubleValue(double v) {
    XmlRpcVariant value;
    value.asDouble() = v;
    return value;
}
inline XmlRpcVariant stringValue(std::string v) {
    XmlRpcVariant value;
    value.asString() = std::move(v);
    return value;
}
inline XmlRpcVariant dateTimeValue(XmlRpcDateTime v) {
    XmlRpcVariant value;
    value.asDateTime() = v;
    return value;
}
inline XmlRpcVariant binaryValue(std::vector<std::uint8_t> v) {
    XmlRpcVariant value;
    value.asBinary() = std::move(v);
    return value;
}
// The elements are moved into the array, and asArray fixes the type even when the list is empty.
inline XmlRpcVariant arrayValue(std::vector<XmlRpcVariant> elements) {
    XmlRpcVariant value;
    value.asArray() = std::move(elements);
    return value;
}
inline XmlRpcVariant structValue(std::vector<std::pair<std::string, XmlRpcVariant>> members) {
    XmlRpcVariant value;
    // Called first so an empty member list still gives an empty struct, not an invalid value.
    value.asStruct();
    for (auto& [name, member] : members) {
        // operator[] creates each member; a repeated name is overwritten, so the last one stays.
        value[name] = std::move(member);
    }
    return value;
}

// Reads text from offset 0; the value is invalid when reading failed.
inline XmlRpcVariant readAll(std::string_view text, bool* ok = nullptr, std::size_t* offset = nullptr) {
    XmlRpcVariant value;
    std::size_t pos = 0;
    // readText moves pos past what it read; ok and offset receive the result only when their
    // pointers are given.
    const bool read = value.readText(text, pos);
    if (ok != nullptr) {
        *ok = read;
    }
    if (offset != nullptr) {
        *offset = pos;
    }
    return value;
}

}  // namespace KvtXmlRpc::testing
