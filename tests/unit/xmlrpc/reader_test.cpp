// Reading values: the forms, the types and the edge cases of the text form.
#include <gtest/gtest.h>

#include <limits>

#include "kvt/xmlrpc/variant.h"
#include "test_values.h"

namespace KvtXmlRpc {
namespace {

using namespace KvtXmlRpc::testing;

// The short tags va and bo are read and remembered on the value: writeText(1) gives the short form
// back, writeText(0) the long one, and a copy keeps the flag.
TEST(XmlRpcReadText, ShortBooleanReadsWithShortFlagAndWritesBackInEitherForm) {
    const std::string text = "<va><bo>1</bo></va>";
    bool ok = false;
    const XmlRpcVariant value = readAll(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(value.asBool());
    EXPECT_TRUE(value.usesShortTags());
    EXPECT_EQ(value.writeText(1), text);
    EXPECT_EQ(value.writeText(0), "<value><boolean>1</boolean></value>");

    const XmlRpcVariant copy = value;
    EXPECT_TRUE(copy.usesShortTags());
}

// Each case mixes the forms between the value tag and its inner tag; the read fails, ok turns
// false and the offset stays at 0.
TEST(XmlRpcReadText, InnerTagsMustUseTheFormOfTheirValueTag) {
    for (const char* text : {"<value><bo>1</bo></value>", "<va><boolean>1</boolean></va>",
                             "<value><array><da></da></array></value>", "<va><ar><data></data></ar></va>"}) {
        SCOPED_TRACE(text);
        bool ok = true;
        std::size_t offset = 0;
        EXPECT_FALSE(readAll(text, &ok, &offset).isSet());
        EXPECT_FALSE(ok);
        EXPECT_EQ(offset, 0u);
    }
}

// The outer array is long-form and its element short-form, so the flag is kept per value, not
// taken from the enclosing one.
TEST(XmlRpcReadText, NestedValuesChooseTheirOwnForm) {
    const XmlRpcVariant value = readAll("<value><array><data><va><bo>0</bo></va></data></array></value>");
    ASSERT_EQ(value.typeOf(), XmlRpcVariant::TypeArray);
    EXPECT_FALSE(value.usesShortTags());
    EXPECT_TRUE(value.asArray().at(0).usesShortTags());
    EXPECT_FALSE(value.asArray().at(0).asBool());
}

struct ReadCase {
    const char* text;
    XmlRpcVariant expected;  // invalid: the read fails
};

// A set expected value means the read must succeed and consume the whole text; an invalid one
// means it must fail and leave the offset at 0. The type is compared separately as well.
void expectReads(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        std::size_t offset = 0;
        const XmlRpcVariant value = readAll(c.text, &ok, &offset);
        EXPECT_EQ(ok, c.expected.isSet());
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(value.typeOf(), c.expected.typeOf());
        EXPECT_EQ(offset, ok ? std::string_view(c.text).size() : 0u);
    }
}

// Text with no type tag inside value reads as a string, whitespace included. Only the five named
// entities are decoded, so the numeric reference and the lone ampersand stay as written, and bytes
// above 127 pass unchanged.
TEST(XmlRpcReadText, StringForms) {
    expectReads({
        {"<value>plain text</value>", stringValue("plain text")},
        {"<value><string>plain text</string></value>", stringValue("plain text")},
        {"<va><str>short</str></va>", stringValue("short")},
        {"<value></value>", stringValue("")},
        {"<va></va>", stringValue("")},
        {"<value>  </value>", stringValue("  ")},
        {"<value> lead</value>", stringValue(" lead")},
        {"<value><string></string></value>", stringValue("")},
        {"<value>a&lt;b&gt;&amp;&apos;&quot;&#60;&x</value>", stringValue("a<b>&'\"&#60;&x")},
        {"<value>\xe4\xf6\xfc</value>", stringValue("\xe4\xf6\xfc")},
    });
}

// Leading spaces and a plus sign are accepted and digits are read up to the first other character,
// so 12abc gives 12. Out-of-range integers clamp to the limits of their width, doubles overflow to
// infinity and underflow to 0, and 0x10 reads only its leading 0. Text that does not start with a
// number fails.
TEST(XmlRpcReadText, Numbers) {
    expectReads({
        {"<value><i4>42</i4></value>", intValue(42)},
        {"<value><int> -7</int></value>", intValue(-7)},
        {"<va><int>+7</int></va>", intValue(7)},
        {"<value><i4>12abc</i4></value>", intValue(12)},
        {"<value><i4>x</i4></value>", XmlRpcVariant()},
        {"<value><i4></i4></value>", XmlRpcVariant()},
        {"<value><i4>99999999999</i4></value>", intValue(std::numeric_limits<std::int32_t>::max())},
        {"<value><i4>-99999999999</i4></value>", intValue(std::numeric_limits<std::int32_t>::min())},
        {"<value><i8>-9223372036854775808</i8></value>", i8Value(std::numeric_limits<std::int64_t>::min())},
        {"<value><i8>99999999999999999999999</i8></value>",
         i8Value(std::numeric_limits<std::int64_t>::max())},
        {"<value><i8>-99999999999999999999999</i8></value>",
         i8Value(std::numeric_limits<std::int64_t>::min())},
        {"<value><i8>-</i8></value>", XmlRpcVariant()},
        {"<value><double>2.5</double></value>", doubleValue(2.5)},
        {"<va><do> -1.25e-3</do></va>", doubleValue(-1.25e-3)},
        {"<value><double>+4</double></value>", doubleValue(4.0)},
        {"<value><double>.5</double></value>", doubleValue(0.5)},
        {"<value><double>1e999</double></value>", doubleValue(std::numeric_limits<double>::infinity())},
        {"<value><double>-1e999</double></value>", doubleValue(-std::numeric_limits<double>::infinity())},
        {"<value><double>1e-999</double></value>", doubleValue(0.0)},
        {"<value><double>0x10</double></value>", doubleValue(0.0)},
        {"<value><double>e5</double></value>", XmlRpcVariant()},
        {"<value><double>+-1</double></value>", XmlRpcVariant()},
    });
}

// Only the numbers 0 and 1 are accepted, with optional leading space or plus sign; 2, -1, words
// and empty text fail.
TEST(XmlRpcReadText, Booleans) {
    expectReads({
        {"<value><boolean>1</boolean></value>", boolValue(true)},
        {"<value><boolean> 0</boolean></value>", boolValue(false)},
        {"<value><boolean>+1</boolean></value>", boolValue(true)},
        {"<value><boolean>2</boolean></value>", XmlRpcVariant()},
        {"<value><boolean>-1</boolean></value>", XmlRpcVariant()},
        {"<value><boolean>true</boolean></value>", XmlRpcVariant()},
        {"<value><boolean></boolean></value>", XmlRpcVariant()},
    });
}

// The content follows parseDateTimeText, so the dashed form and a date without time fail; dtime is
// the short tag.
TEST(XmlRpcReadText, DateTimes) {
    expectReads({
        {"<value><dateTime.iso8601>20130102T03:04:05,5</dateTime.iso8601></value>",
         dateTimeValue({2013, 1, 2, 3, 4, 5, 5000000})},
        {"<va><dtime>20130102T03:04:05</dtime></va>", dateTimeValue({2013, 1, 2, 3, 4, 5, 0})},
        {"<value><dateTime.iso8601>20130102T03:04:05</dateTime.iso8601></value>",
         dateTimeValue({2013, 1, 2, 3, 4, 5, 0})},
        {"<value><dateTime.iso8601>2013-01-02T03:04:05</dateTime.iso8601></value>", XmlRpcVariant()},
        {"<value><dateTime.iso8601>20130102</dateTime.iso8601></value>", XmlRpcVariant()},
    });
    // The fraction is written back with seven digits.
    EXPECT_EQ(readAll("<value><dateTime.iso8601>20130102T03:04:05,5</dateTime.iso8601></value>").writeText(0),
              "<value><dateTime.iso8601>20130102T03:04:05,5000000</dateTime.iso8601></value>");
}

// YWJ, a group of three characters without padding, decodes to nothing, and decoding stops at the
// asterisk while line breaks are passed over.
TEST(XmlRpcReadText, Base64) {
    expectReads({
        {"<value><base64>YWJj</base64></value>", binaryValue({'a', 'b', 'c'})},
        {"<va><b64>YQ==</b64></va>", binaryValue({'a'})},
        {"<value><base64></base64></value>", binaryValue({})},
        {"<value><base64>YWJ</base64></value>", binaryValue({})},
        {"<value><base64>YWJj*WJj</base64></value>", binaryValue({'a', 'b', 'c'})},
        // Line-broken base64, as many writers produce it, decodes.
        {"<value><base64>\nYWJj\nZGVm\n</base64></value>", binaryValue({'a', 'b', 'c', 'd', 'e', 'f'})},
    });
}

// The data tag may be self-closing, with spaces before the slash; elements may be separated by
// whitespace; an array without data fails.
TEST(XmlRpcReadText, Arrays) {
    expectReads({
        {"<value><array><data/></array></value>", arrayValue({})},
        {"<value><array><data  /></array></value>", arrayValue({})},
        {"<va><ar><da/></ar></va>", arrayValue({})},
        {"<value><array><data></data></array></value>", arrayValue({})},
        {"<value><array><data>\n  <value><i4>1</i4></value>\n  <value>two</value>\n</data></array></value>",
         arrayValue({intValue(1), stringValue("two")})},
        {"<value><array></array></value>", XmlRpcVariant()},
    });
}

TEST(XmlRpcReadText, ArrayEndsAtTheFirstElementThatDoesNotRead) {
    // The array ends there, and the array's value ends at the next closing
    // value tag, which is the failed element's own.
    const std::string text =
        "<value><array><data><value><i4>1</i4></value><value><bad>2</bad></value></data></array></value>";
    bool ok = false;
    std::size_t offset = 0;
    // The read still succeeds with only the first element, and the offset stops after the failed
    // element's closing value tag, leaving the outer closing tags unread.
    EXPECT_EQ(readAll(text, &ok, &offset), arrayValue({intValue(1)}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(text.substr(offset), "</data></array></value>");
}

// Line breaks between the struct's tags are allowed, and me and na are the short forms of member
// and name.
TEST(XmlRpcReadText, Structs) {
    expectReads({
        {"<value><struct></struct></value>", structValue({})},
        {"<value><struct>\n<member>\n<name>a</name>\n<value><i4>1</i4></value>\n</member>\n</struct></value>",
         structValue({{"a", intValue(1)}})},
        {"<va><st><me><na>x</na><va>s</va></me></st></va>", structValue({{"x", stringValue("s")}})},
        // The first of two members with one name stays.
        {"<value><struct><member><name>a</name><value>first</value></member>"
         "<member><name>a</name><value>second</value></member></struct></value>",
         structValue({{"a", stringValue("first")}})},
        // A member without a name tag is read under the empty name.
        {"<value><struct><member><value><i4>3</i4></value></member></struct></value>",
         structValue({{"", intValue(3)}})},
        // One unreadable member value makes the whole struct unreadable.
        {"<value><struct><member><name>a</name><value><i4>1</i4></value></member>"
         "<member><name>b</name><value><boolean>2</boolean></value></member></struct></value>",
         XmlRpcVariant()},
    });
}

// The name a&amp;b is decoded to a&b on reading and encoded back on writing.
TEST(XmlRpcReadText, MemberNameEntitiesAreDecodedAndWrittenAgain) {
    const XmlRpcVariant value = readAll(
        "<value><struct><member><name>a&amp;b</name><value><i4>1</i4></value></member></struct></value>");
    EXPECT_TRUE(value.containsMember("a&b"));
    EXPECT_EQ(
        structValue({{"a&b", intValue(1)}}).writeText(0),
        "<value><struct><member><name>a&amp;b</name><value><i4>1</i4></value></member></struct></value>");
}

// Tags match exactly: nil is unknown, struct may not self-close as data may, and a space inside
// the tag or upper case fails; text without a value tag, or no text, fails.
TEST(XmlRpcReadText, OtherTagsFail) {
    expectReads({
        {"<value><nil/></value>", XmlRpcVariant()},
        {"<value><struct/></value>", XmlRpcVariant()},
        {"<value ><i4>1</i4></value>", XmlRpcVariant()},
        {"<VALUE><i4>1</i4></VALUE>", XmlRpcVariant()},
        {"text", XmlRpcVariant()},
        {"", XmlRpcVariant()},
    });
}

// A failed read drops the old content instead of keeping it.
TEST(XmlRpcReadText, FailureLeavesTheValueInvalid) {
    XmlRpcVariant value = stringValue("old");
    std::size_t offset = 0;
    EXPECT_FALSE(value.readText("<value><i4>x</i4></value>", offset));
    EXPECT_FALSE(value.isSet());
}

// Reading starts at offset 7, skips the whitespace before the value tag and stops right after the
// closing value tag; the second read then skips the space and line break the first left.
TEST(XmlRpcReadText, ReadsFromAnOffsetAndStopsAfterTheValue) {
    const std::string text = "garbage  <value><i4>1</i4></value> \n<va><bo>1</bo></va><unread";
    std::size_t offset = 7;
    XmlRpcVariant first;
    ASSERT_TRUE(first.readText(text, offset));
    EXPECT_EQ(first.asInt(), 1);
    EXPECT_EQ(text.substr(offset, 2), " \n");
    XmlRpcVariant second;
    ASSERT_TRUE(second.readText(text, offset));
    EXPECT_TRUE(second.asBool());
    EXPECT_EQ(text.substr(offset), "<unread");

    // An offset past the end fails and is left as it was.
    std::size_t past = text.size() + 1;
    EXPECT_FALSE(first.readText(text, past));
    EXPECT_EQ(past, text.size() + 1);
}

// Once the content is read, everything up to the closing value tag is skipped, even a second type
// tag.
TEST(XmlRpcReadText, TextBetweenContentAndClosingTagIsSkipped) {
    expectReads({
        {"<value><i4>5</i4> junk <x/></value>", intValue(5)},
        {"<value><string>s</string><i4>9</i4></value>", stringValue("s")},
    });
}

}  // namespace
}  // namespace KvtXmlRpc
