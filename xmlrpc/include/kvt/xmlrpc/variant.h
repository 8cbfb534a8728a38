// XmlRpcVariant: one XML-RPC value of any of the ten types, nested arrays and
// structs included, with its text form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kvt/xmlrpc/datetime.h"

namespace KvtXmlRpc {

// Deepest nesting of values that readText accepts; deeper text fails to read,
// so that hostile input cannot exhaust the stack.
inline constexpr int kMaxValueNesting = 256;

class XmlRpcVariant {
  public:
    // The numbers are part of the value model; keep them.
    enum Type : std::int32_t {
        TypeInvalid = 0,
        TypeBoolean = 1,
        TypeInt = 2,
        TypeDouble = 3,
        TypeString = 4,
        TypeDateTime = 5,
        TypeBase64 = 6,
        TypeArray = 7,
        TypeStruct = 8,
        TypeI8 = 9,
    };

    // Tag forms of writeText.
    static constexpr int kLongTags = 0;
    static constexpr int kShortTags = 1;

    using BinaryData = std::vector<std::uint8_t>;
    using ValueArray = std::vector<XmlRpcVariant>;
    // Ordered by name in ascending byte order; names are unique.
    using ValueStruct = std::map<std::string, XmlRpcVariant, std::less<>>;

    // An invalid value. Copies are deep and keep the short-tag flag.
    XmlRpcVariant() = default;

    // Frees the content; the type becomes invalid (the short-tag flag stays).
    void clear() noexcept;
    bool isSet() const noexcept { return typeOf() != TypeInvalid; }
    Type typeOf() const noexcept { return static_cast<Type>(m_content.index()); }

    // Set when the value was read from short-tag text; decides the tag form
    // in which XmlRpcClient writes it as a request parameter.
    bool usesShortTags() const noexcept { return m_shortTags; }
    void setShortTags(bool shortTags) noexcept { m_shortTags = shortTags; }

    // Typed access for writing: an invalid value first becomes the requested
    // type with an empty content; a value of another type throws "type error"
    // (-4303) and stays as it is.
    bool& asBool();
    std::int32_t& asInt();
    double& asDouble();
    std::string& asString();
    XmlRpcDateTime& asDateTime();
    BinaryData& asBinary();
    ValueArray& asArray();
    ValueStruct& asStruct();
    std::int64_t& asI8();

    // Typed access for reading: the value must have the type already,
    // otherwise "type error" (-4303).
    bool asBool() const;
    std::int32_t asInt() const;
    double asDouble() const;
    const std::string& asString() const;
    const XmlRpcDateTime& asDateTime() const;
    const BinaryData& asBinary() const;
    const ValueArray& asArray() const;
    const ValueStruct& asStruct() const;
    std::int64_t asI8() const;

    // Element i: an invalid value becomes an array of i+1 invalid elements, a
    // shorter array grows to i+1; other types throw -4304.
    XmlRpcVariant& operator[](std::size_t index);
    // Member by name: an invalid value becomes an empty struct, a missing
    // member is created invalid; other types throw -4306.
    XmlRpcVariant& operator[](std::string_view name);

    // True only for a struct that has a member of that name; never throws.
    bool containsMember(std::string_view name) const noexcept;

    // The text of the value in the given tag form (kShortTags for 1, the long
    // form for any other number); nested values use the same form. An
    // invalid value gives an empty text.
    std::string writeText(int form) const;
    // The same text appended to out, for a caller that writes a whole message
    // into one string.
    void appendText(std::string& out, int form) const;

    // Reads one value from text at offset (white space before it allowed).
    // On success moves offset past the value's closing tag and returns true;
    // otherwise returns false, leaves offset and makes the value invalid.
    // Never throws on bad input.
    bool readText(std::string_view text, std::size_t& offset);

    // Same type and content; the short-tag flag is not compared.
    bool operator==(const XmlRpcVariant& other) const;

  private:
    // Alternatives in the order of Type, so that the index is the type.
    using Content = std::variant<std::monostate, bool, std::int32_t, double, std::string, XmlRpcDateTime,
                                 BinaryData, ValueArray, ValueStruct, std::int64_t>;

    template <std::size_t I>
    auto& writable();
    template <std::size_t I>
    const auto& readable() const;

    Content m_content;
    bool m_shortTags = false;
};

}  // namespace KvtXmlRpc
