// The long and the short tag set of the text form. Kinds without a short
// name carry the long one in both sets.
#pragma once

#include <string_view>

namespace KvtXmlRpc::detail {

// The reader compares the whole text of a tag from "<" to ">" with these entries, so a tag with
// attributes or extra spaces inside it matches none of them.
struct TagSet {
    // The reader chooses the set by which form of value tag opens a value, then looks for every
    // other tag of that value in the same set.
    std::string_view value, valueEnd;
    std::string_view boolean, booleanEnd;
    std::string_view dbl, dblEnd;
    std::string_view integer;  // read only; int values are written with i4
    std::string_view i4, i4End;
    std::string_view i8, i8End;
    std::string_view string;  // read only; strings are written untagged
    std::string_view dateTime, dateTimeEnd;
    std::string_view base64, base64End;
    std::string_view array, arrayEnd;
    // Through nextTagMatches with selfClosing, the data tag also matches the self-closing form
    // "<data/>" or "<data />", which is an array with no elements.
    std::string_view data, dataEnd;
    std::string_view structure, structureEnd;
    // When reading, the closing member tag is optional after a member's value.
    std::string_view member, memberEnd;
    std::string_view name, nameEnd;
};

// clang-format off
inline constexpr TagSet kLongTags{
    .value = "<value>",        .valueEnd = "</value>",
    .boolean = "<boolean>",    .booleanEnd = "</boolean>",
    .dbl = "<double>",         .dblEnd = "</double>",
    .integer = "<int>",
    .i4 = "<i4>",              .i4End = "</i4>",
    .i8 = "<i8>",              .i8End = "</i8>",
    .string = "<string>",
    .dateTime = "<dateTime.iso8601>", .dateTimeEnd = "</dateTime.iso8601>",
    .base64 = "<base64>",      .base64End = "</base64>",
    .array = "<array>",        .arrayEnd = "</array>",
    .data = "<data>",          .dataEnd = "</data>",
    .structure = "<struct>",   .structureEnd = "</struct>",
    .member = "<member>",      .memberEnd = "</member>",
    .name = "<name>",          .nameEnd = "</name>",
};

// readStruct tells the two sets apart by address (&tags == &kShortTags), so tagSet must return
// these objects themselves and never copies of them.
inline constexpr TagSet kShortTags{
    .value = "<va>",           .valueEnd = "</va>",
    .boolean = "<bo>",         .booleanEnd = "</bo>",
    .dbl = "<do>",             .dblEnd = "</do>",
    .integer = "<int>",
    .i4 = "<i4>",              .i4End = "</i4>",
    .i8 = "<i8>",              .i8End = "</i8>",
    .string = "<str>",
    .dateTime = "<dtime>",     .dateTimeEnd = "</dtime>",
    .base64 = "<b64>",         .base64End = "</b64>",
    .array = "<ar>",           .arrayEnd = "</ar>",
    .data = "<da>",            .dataEnd = "</da>",
    .structure = "<st>",       .structureEnd = "</st>",
    .member = "<me>",          .memberEnd = "</me>",
    .name = "<na>",            .nameEnd = "</na>",
};
// clang-format on

inline const TagSet& tagSet(bool shortForm) { return shortForm ? kShortTags : kLongTags; }

}  // namespace KvtXmlRpc::detail
