// writeText: the text of a value, without white space inside it.
#include "writer.h"

#include "kvt/xmlrpc/base64.h"
#include "kvt/xmlrpc/datetime.h"
#include "kvt/xmlrpc/tags.h"
#include "numbers.h"
#include "tag_table.h"

namespace KvtXmlRpc::detail {

void appendValueText(std::string& out, const XmlRpcVariant& value, bool shortForm) {
    if (!value.isSet()) {
        return;  // an invalid value has no text
    }
    const TagSet& tags = tagSet(shortForm);
    out.append(tags.value);
    switch (value.typeOf()) {
        case XmlRpcVariant::TypeInvalid:
            break;
        case XmlRpcVariant::TypeBoolean:
            out.append(tags.boolean);
            out += value.asBool() ? '1' : '0';
            out.append(tags.booleanEnd);
            break;
        case XmlRpcVariant::TypeInt:
            out.append(tags.i4);
            appendInteger(out, value.asInt());
            out.append(tags.i4End);
            break;
        case XmlRpcVariant::TypeI8:
            out.append(tags.i8);
            appendInteger(out, value.asI8());
            out.append(tags.i8End);
            break;
        case XmlRpcVariant::TypeDouble:
            out.append(tags.dbl);
            appendDouble(out, value.asDouble());
            out.append(tags.dblEnd);
            break;
        case XmlRpcVariant::TypeString:
            appendEncodedEntities(out, value.asString());
            break;
        case XmlRpcVariant::TypeDateTime:
            out.append(tags.dateTime);
            appendDateTimeText(out, value.asDateTime());
            out.append(tags.dateTimeEnd);
            break;
        case XmlRpcVariant::TypeBase64:
            out.append(tags.base64);
            appendBase64(out, value.asBinary());
            out.append(tags.base64End);
            break;
        case XmlRpcVariant::TypeArray:
            out.append(tags.array);
            out.append(tags.data);
            for (const XmlRpcVariant& element : value.asArray()) {
                appendValueText(out, element, shortForm);
            }
            out.append(tags.dataEnd);
            out.append(tags.arrayEnd);
            break;
        case XmlRpcVariant::TypeStruct:
            out.append(tags.structure);
            for (const auto& [name, member] : value.asStruct()) {
                out.append(tags.member);
                out.append(tags.name);
                appendEncodedEntities(out, name);
                out.append(tags.nameEnd);
                appendValueText(out, member, shortForm);
                out.append(tags.memberEnd);
            }
            out.append(tags.structureEnd);
            break;
    }
    out.append(tags.valueEnd);
}

}  // namespace KvtXmlRpc::detail
