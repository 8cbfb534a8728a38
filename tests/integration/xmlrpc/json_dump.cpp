/*
 * Turns an XML-RPC variant into JSON text in which every value, nested ones included, is wrapped
 * as an object of type name and content. jsonOf starts appendJson, which pairs typeName with
 * contentOf. contentOf calls appendJson again for each array element and struct member, so each
 * level builds its content in a fresh string before it is wrapped. Strings and member names pass
 * through appendJsonString, and doubles pass through appendDouble.
 */
#include "json_dump.h"

#include <cmath>
#include <cstdio>

namespace KvtXmlRpc::interop {
namespace {

void appendJsonString(std::string& out, const std::string& bytes) {
    out += '"';
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
    }
    out += '"';
}

void appendDouble(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "NaN";
    } else if (std::isinf(d)) {
        out += d > 0 ? "Infinity" : "-Infinity";
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", d);
        out += text;
    }
}

void appendJson(std::string& out, const XmlRpcVariant& value);

void appendTyped(std::string& out, const char* type, const std::string& jsonValue) {
    out += "{\"type\": \"";
    out += type;
    out += "\", \"value\": ";
    out += jsonValue;
    out += '}';
}

std::string contentOf(const XmlRpcVariant& value) {
    std::string out;
    switch (value.typeOf()) {
        case XmlRpcVariant::TypeInvalid:
            out = "null";
            break;
        case XmlRpcVariant::TypeBoolean:
            out = value.asBool() ? "true" : "false";
            break;
        case XmlRpcVariant::TypeInt:
            out = std::to_string(value.asInt());
            break;
        case XmlRpcVariant::TypeI8:
            out = std::to_string(value.asI8());
            break;
        case XmlRpcVariant::TypeDouble:
            appendDouble(out, value.asDouble());
            break;
        case XmlRpcVariant::TypeString:
            appendJsonString(out, value.asString());
            break;
        case XmlRpcVariant::TypeDateTime: {
            const XmlRpcDateTime& t = value.asDateTime();
            // out is empty only before the first field, so the first field opens the bracket and
            // the other six are each preceded by a comma.
            for (std::int32_t field : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction}) {
                out += out.empty() ? "[" : ", ";
                out += std::to_string(field);
            }
            out += ']';
            break;
        }
        case XmlRpcVariant::TypeBase64: {
            std::string hex;
            for (std::uint8_t byte : value.asBinary()) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02x", byte);
                hex += digits;
            }
            appendJsonString(out, hex);
            break;
        }
        case XmlRpcVariant::TypeArray:
            out += '[';
            for (const XmlRpcVariant& element : value.asArray()) {
                // out already holds the opening bracket, so a size above 1 means an element was
                // written and a separator is needed; the struct branch below uses the same test.
                if (out.size() > 1) {
                    out += ", ";
                }
                appendJson(out, element);
            }
            out += ']';
            break;
        case XmlRpcVariant::TypeStruct:
            out += '{';
            for (const auto& [name, member] : value.asStruct()) {
                if (out.size() > 1) {
                    out += ", ";
                }
                appendJsonString(out, name);
                out += ": ";
                appendJson(out, member);
            }
            out += '}';
            break;
    }
    return out;
}

// The table is indexed by the enumerator's numeric value, so its order must follow the declaration
// order of XmlRpcVariant::Type; i8 comes last there, not beside int.
const char* typeName(XmlRpcVariant::Type type) {
    static const char* const kNames[] = {"invalid",  "boolean", "int",   "double", "string",
                                         "dateTime", "base64",  "array", "struct", "i8"};
    return kNames[type];
}

void appendJson(std::string& out, const XmlRpcVariant& value) {
    appendTyped(out, typeName(value.typeOf()), contentOf(value));
}

}  // namespace

std::string jsonOf(const XmlRpcVariant& value) {
    std::string out;
    appendJson(out, value);
    return out;
}

}  // namespace KvtXmlRpc::interop
