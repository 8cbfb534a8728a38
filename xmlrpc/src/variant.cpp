/*
 * Holds one XML-RPC value as a std::variant whose alternative index equals the Type enumerator.
 * Mutable accessors turn an unset value into the requested type on first use and throw on any
 * other type. Const accessors throw unless the type already matches. Indexing by number or name
 * grows an array or adds a struct member. Text goes out through the detail writer and comes in
 * through the reader.
 */
#include "kvt/xmlrpc/variant.h"

#include <stdexcept>

#include "kvt/xmlrpc/exception.h"
#include "reader.h"
#include "writer.h"

namespace KvtXmlRpc {
namespace {

// Every index lookup relies on each Type enumerator equalling the position of its alternative in
// m_content.
constexpr std::size_t indexOf(XmlRpcVariant::Type type) {
    return static_cast<std::size_t>(type);
}

[[noreturn]] void throwTypeError() {
    throw XmlRpcException("type error", kXmlRpcTypeError);
}

}  // namespace

// An unset value is value-initialized as alternative I, so asInt() on an empty variant returns a
// reference to 0, ready to assign. A value of another type throws kXmlRpcTypeError and keeps its
// content.
template <std::size_t I>
auto& XmlRpcVariant::writable() {
    if (m_content.index() == indexOf(TypeInvalid)) {
        m_content.template emplace<I>();
    } else if (m_content.index() != I) {
        throwTypeError();
    }
    return std::get<I>(m_content);
}

// Never converts anything, so reading an unset value throws as well.
template <std::size_t I>
const auto& XmlRpcVariant::readable() const {
    if (m_content.index() != I) {
        throwTypeError();
    }
    return std::get<I>(m_content);
}

// Returns to the unset state and frees any string, binary, array or struct it held.
void XmlRpcVariant::clear() noexcept {
    m_content.emplace<std::monostate>();
}

bool& XmlRpcVariant::asBool() {
    return writable<indexOf(TypeBoolean)>();
}
std::int32_t& XmlRpcVariant::asInt() {
    return writable<indexOf(TypeInt)>();
}
double& XmlRpcVariant::asDouble() {
    return writable<indexOf(TypeDouble)>();
}
std::string& XmlRpcVariant::asString() {
    return writable<indexOf(TypeString)>();
}
XmlRpcDateTime& XmlRpcVariant::asDateTime() {
    return writable<indexOf(TypeDateTime)>();
}
XmlRpcVariant::BinaryData& XmlRpcVariant::asBinary() {
    return writable<indexOf(TypeBase64)>();
}
XmlRpcVariant::ValueArray& XmlRpcVariant::asArray() {
    return writable<indexOf(TypeArray)>();
}
XmlRpcVariant::ValueStruct& XmlRpcVariant::asStruct() {
    return writable<indexOf(TypeStruct)>();
}
std::int64_t& XmlRpcVariant::asI8() {
    return writable<indexOf(TypeI8)>();
}

bool XmlRpcVariant::asBool() const {
    return readable<indexOf(TypeBoolean)>();
}
std::int32_t XmlRpcVariant::asInt() const {
    return readable<indexOf(TypeInt)>();
}
double XmlRpcVariant::asDouble() const {
    return readable<indexOf(TypeDouble)>();
}
const std::string& XmlRpcVariant::asString() const {
    return readable<indexOf(TypeString)>();
}
const XmlRpcDateTime& XmlRpcVariant::asDateTime() const {
    return readable<indexOf(TypeDateTime)>();
}
const XmlRpcVariant::BinaryData& XmlRpcVariant::asBinary() const {
    return readable<indexOf(TypeBase64)>();
}
const XmlRpcVariant::ValueArray& XmlRpcVariant::asArray() const {
    return readable<indexOf(TypeArray)>();
}
const XmlRpcVariant::ValueStruct& XmlRpcVariant::asStruct() const {
    return readable<indexOf(TypeStruct)>();
}
std::int64_t XmlRpcVariant::asI8() const {
    return readable<indexOf(TypeI8)>();
}

// Makes an unset value an array, then pads it with unset elements up to index. For example, v[3]
// on an empty value leaves 4 elements and returns the last.
XmlRpcVariant& XmlRpcVariant::operator[](std::size_t index) {
    if (typeOf() != TypeInvalid && typeOf() != TypeArray) {
        throw XmlRpcException("type error: expected an array", kXmlRpcExpectedArray);
    }
    ValueArray& elements = asArray();
    // Also keeps index + 1 below from wrapping to 0 when index is the largest size_t.
    if (index >= elements.max_size()) {
        throw std::length_error("XmlRpcVariant: element index too large");
    }
    if (elements.size() <= index) {
        elements.resize(index + 1);
    }
    return elements[index];
}

// Makes an unset value a struct and returns the member called name, adding an unset member when it
// is absent.
XmlRpcVariant& XmlRpcVariant::operator[](std::string_view name) {
    if (typeOf() != TypeInvalid && typeOf() != TypeStruct) {
        throw XmlRpcException("type error: expected a struct", kXmlRpcExpectedStruct);
    }
    ValueStruct& members = asStruct();
    auto slot = members.lower_bound(name);
    // lower_bound yields the first key not less than name, so it is a match only when equal.
    // Otherwise it is the insertion hint, which saves a second lookup.
    if (slot == members.end() || slot->first != name) {
        slot = members.emplace_hint(slot, std::string(name), XmlRpcVariant());
    }
    return slot->second;
}

// Unlike operator[], it neither converts nor throws; a non-struct value simply has no members.
bool XmlRpcVariant::containsMember(std::string_view name) const noexcept {
    const auto* members = std::get_if<indexOf(TypeStruct)>(&m_content);
    return members != nullptr && members->find(name) != members->end();
}

std::string XmlRpcVariant::writeText(int form) const {
    std::string text;
    appendText(text, form);
    return text;
}

// Only form equal to kShortTags selects short tags, for nested values too; every other form gives
// long tags.
void XmlRpcVariant::appendText(std::string& out, int form) const {
    detail::appendValueText(out, *this, form == kShortTags);
}

bool XmlRpcVariant::readText(std::string_view text, std::size_t& offset) {
    return detail::readValueText(text, offset, *this);
}

// Values of different types are never equal, and two unset values are equal.
bool XmlRpcVariant::operator==(const XmlRpcVariant& other) const {
    return m_content == other.m_content;
}

}  // namespace KvtXmlRpc
