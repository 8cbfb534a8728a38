// Writing values, and reading back what was written, in both tag forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kvt/xmlrpc/variant.h"
#include "test_values.h"

namespace KvtXmlRpc {
namespace {

using namespace KvtXmlRpc::testing;

// One row of the write table: the name that failure traces show, the value, and the exact text
// expected in the long-tag form and in the short-tag form.
struct WrittenCase {
    const char* name;
    XmlRpcVariant value;
    std::string longText;
    std::string shortText;
};

// The rows test each type at its edges. The smallest i4 is spelled "-2147483647 - 1" because the
// literal 2147483648 does not fit an int. They also cover the largest i8 and doubles of up to 15
// significant digits or in exponent form. Strings keep carriage return, newline and non-ASCII
// bytes raw while markup characters are escaped. dateTime fractions come out as seven zero-padded
// digits after a comma, so 1 becomes ",0000001". A struct's members come out ordered by name, "a&"
// before "b", not in the order given. An unset variant writes as empty text.
std::vector<WrittenCase> writtenCases() {
    return {
        {"invalid", XmlRpcVariant(), "", ""},
        {"true", boolValue(true), "<value><boolean>1</boolean></value>", "<va><bo>1</bo></va>"},
        {"false", boolValue(false), "<value><boolean>0</boolean></value>", "<va><bo>0</bo></va>"},
        {"int", intValue(-2147483647 - 1), "<value><i4>-2147483648</i4></value>",
         "<va><i4>-2147483648</i4></va>"},
        {"i8", i8Value(std::numeric_limits<std::int64_t>::max()),
         "<value><i8>9223372036854775807</i8></value>", "<va><i8>9223372036854775807</i8></va>"},
        {"double", doubleValue(0.1), "<value><double>0.1</double></value>", "<va><do>0.1</do></va>"},
        {"double 15 digits", doubleValue(1.0 / 3.0), "<value><double>0.333333333333333</double></value>",
         "<va><do>0.333333333333333</do></va>"},
        {"double exponent", doubleValue(-1e300), "<value><double>-1e+300</double></value>",
         "<va><do>-1e+300</do></va>"},
        {"string", stringValue("a<b>&'\"\xe4\r\n"), "<value>a&lt;b&gt;&amp;&apos;&quot;\xe4\r\n</value>",
         "<va>a&lt;b&gt;&amp;&apos;&quot;\xe4\r\n</va>"},
        {"empty string", stringValue(""), "<value></value>", "<va></va>"},
        {"dateTime", dateTimeValue({2013, 1, 2, 3, 4, 5, 0}),
         "<value><dateTime.iso8601>20130102T03:04:05</dateTime.iso8601></value>",
         "<va><dtime>20130102T03:04:05</dtime></va>"},
        {"dateTime fraction", dateTimeValue({2013, 1, 2, 3, 4, 5, 5000000}),
         "<value><dateTime.iso8601>20130102T03:04:05,5000000</dateTime.iso8601></value>",
         "<va><dtime>20130102T03:04:05,5000000</dtime></va>"},
        {"dateTime small fraction", dateTimeValue({1999, 12, 31, 23, 59, 58, 1}),
         "<value><dateTime.iso8601>19991231T23:59:58,0000001</dateTime.iso8601></value>",
         "<va><dtime>19991231T23:59:58,0000001</dtime></va>"},
        {"base64", binaryValue({'a', 'b', 'c', 'd'}), "<value><base64>YWJjZA==</base64></value>",
         "<va><b64>YWJjZA==</b64></va>"},
        {"empty array", arrayValue({}), "<value><array><data></data></array></value>",
         "<va><ar><da></da></ar></va>"},
        {"array", arrayValue({intValue(1), stringValue("x")}),
         "<value><array><data><value><i4>1</i4></value><value>x</value></data></array></value>",
         "<va><ar><da><va><i4>1</i4></va><va>x</va></da></ar></va>"},
        {"struct", structValue({{"b", boolValue(true)}, {"a&", intValue(2)}}),
         "<value><struct><member><name>a&amp;</name><value><i4>2</i4></value></member>"
         "<member><name>b</name><value><boolean>1</boolean></value></member></struct></value>",
         "<va><st><me><na>a&amp;</na><va><i4>2</i4></va></me><me><na>b</na><va><bo>1</bo></va></me></st></"
         "va>"},
    };
}

// Each row is checked in both forms; SCOPED_TRACE puts the row's name in any failure message.
TEST(XmlRpcWriteText, WritesEachTypeInBothForms) {
    for (const auto& c : writtenCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.writeText(XmlRpcVariant::kLongTags), c.longText);
        EXPECT_EQ(c.value.writeText(XmlRpcVariant::kShortTags), c.shortText);
    }
}

// Only form 1 selects short tags: 2 and -1 produce the same text as 0.
TEST(XmlRpcWriteText, FormsOtherThanOneAreLong) {
    const XmlRpcVariant value = boolValue(true);
    EXPECT_EQ(value.writeText(2), value.writeText(0));
    EXPECT_EQ(value.writeText(-1), value.writeText(0));
}

// The form passed to writeText governs nested values too. A short-tag flag set on the inner value
// is ignored under form 0, and a cleared flag is ignored under form 1.
TEST(XmlRpcWriteText, NestedValuesUseTheOuterFormWhateverTheirFlags) {
    XmlRpcVariant inner = boolValue(true);
    inner.setShortTags(true);
    const XmlRpcVariant outer = arrayValue({inner});
    EXPECT_EQ(outer.writeText(0),
              "<value><array><data><value><boolean>1</boolean></value></data></array></value>");
    inner.setShortTags(false);
    EXPECT_EQ(arrayValue({inner}).writeText(1), "<va><ar><da><va><bo>1</bo></va></da></ar></va>");
}

// Every type, nested in both containers.
XmlRpcVariant allTypes() {
    // All 256 byte values, so the base64 round trip covers every possible byte, zero included.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    // The leaves include strings that are blank or padded with spaces, tabs and newlines, which
    // the reader must keep exactly. They also include empty binary data, an empty array and an
    // empty struct.
    XmlRpcVariant leaves = arrayValue({
        boolValue(true),
        intValue(-17),
        doubleValue(6.02214076e23),
        doubleValue(-0.5),
        stringValue(" spaced <&> text\t\xff "),
        stringValue(""),
        stringValue(" \t\n "),
        dateTimeValue({2024, 2, 29, 23, 59, 59, 1234567}),
        binaryValue(bytes),
        binaryValue({}),
        i8Value(std::numeric_limits<std::int64_t>::min()),
        arrayValue({}),
        structValue({}),
    });
    // A member name full of markup characters and containers nested three deep check escaping and
    // recursion on the way back in.
    return structValue({
        {"leaves", leaves},
        {"nested", arrayValue({structValue({{"deep", arrayValue({intValue(1)})}})})},
        {"name <with> & 'entities'", stringValue("v")},
    });
}

// A round trip must consume the whole text, compare equal, remember which tag form it was read
// from, and write byte-identical text again.
TEST(XmlRpcWriteText, EveryTypeRoundTripsInBothForms) {
    const XmlRpcVariant original = allTypes();
    for (int form : {XmlRpcVariant::kLongTags, XmlRpcVariant::kShortTags}) {
        SCOPED_TRACE(form);
        const std::string text = original.writeText(form);
        bool ok = false;
        std::size_t offset = 0;
        const XmlRpcVariant read = readAll(text, &ok, &offset);
        ASSERT_TRUE(ok);
        EXPECT_EQ(offset, text.size());
        EXPECT_EQ(read, original);
        EXPECT_EQ(read.usesShortTags(), form == XmlRpcVariant::kShortTags);
        EXPECT_EQ(read.writeText(form), text);
    }
}

// Infinities, a tiny value, negative zero and a 15-digit integer must read back exactly, though
// EXPECT_EQ cannot tell -0.0 from 0.0. NaN is tested apart because it never compares equal to
// itself.
TEST(XmlRpcWriteText, SpecialDoublesRoundTrip) {
    for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     1e-300, -0.0, 123456789012345.0}) {
        SCOPED_TRACE(d);
        const XmlRpcVariant read = readAll(doubleValue(d).writeText(0));
        EXPECT_EQ(read.asDouble(), d);
    }
    EXPECT_TRUE(std::isnan(readAll(doubleValue(std::nan("")).writeText(0)).asDouble()));
}

// The empty text that an unset value writes is not a readable document, so reading it reports
// failure and yields an unset value.
TEST(XmlRpcWriteText, InvalidValueReadsBackAsFailure) {
    bool ok = true;
    const XmlRpcVariant read = readAll(XmlRpcVariant().writeText(0), &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(read.isSet());
}

}  // namespace
}  // namespace KvtXmlRpc
