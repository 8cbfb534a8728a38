// Hostile and broken texts: they fail or read as the text form says, never crash,
// and never take time that grows faster than the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "fake_transport.h"
#include "kvt/xmlrpc/client.h"
#include "kvt/xmlrpc/variant.h"
#include "report_capture.h"
#include "test_values.h"

namespace KvtXmlRpc {
namespace {

using namespace KvtXmlRpc::testing;

std::string repeat(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text.append(piece);
    }
    return text;
}

std::string nestedArrays(std::size_t depth, std::string_view open = "<value><array><data>",
                         std::string_view close = "</data></array></value>") {
    return repeat(open, depth) + "<value><i4>1</i4></value>" + repeat(close, depth);
}

TEST(XmlRpcBadInput, DeepNestingFailsCleanly) {
    const std::size_t depth = 100000;
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"arrays", nestedArrays(depth)},
        {"short arrays", nestedArrays(depth, "<va><ar><da>", "</da></ar></va>")},
        {"structs",
         nestedArrays(depth, "<value><struct><member><name>n</name>", "</member></struct></value>")},
        {"unclosed arrays", repeat("<value><array><data>", depth)},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        bool ok = true;
        EXPECT_FALSE(readAll(text, &ok).isSet());
        EXPECT_FALSE(ok);
    }
}

TEST(XmlRpcBadInput, NestingLimitIsExact) {
    // kMaxValueNesting values in total: the innermost plus the arrays around it.
    const auto limit = static_cast<std::size_t>(kMaxValueNesting);
    const XmlRpcVariant deepest = readAll(nestedArrays(limit - 1));
    ASSERT_TRUE(deepest.isSet());
    const XmlRpcVariant* inner = &deepest;
    while (inner->typeOf() == XmlRpcVariant::TypeArray) {
        inner = &inner->asArray().at(0);
    }
    EXPECT_EQ(inner->asInt(), 1);

    // One level more fails the whole read, not just the innermost branch.
    bool ok = true;
    EXPECT_FALSE(readAll(nestedArrays(limit), &ok).isSet());
    EXPECT_FALSE(ok);
}

TEST(XmlRpcBadInput, EveryTruncationOfADocumentFails) {
    const std::string text =
        structValue({{"a", arrayValue({boolValue(true), intValue(-5), doubleValue(1.5), stringValue("x&y"),
                                       dateTimeValue({2020, 1, 2, 3, 4, 5, 6}), binaryValue({1, 2, 3}),
                                       i8Value(1LL << 40)})},
                     {"b", structValue({{"c", stringValue("")}})}})
            .writeText(0);
    for (std::size_t length = 0; length < text.size(); ++length) {
        SCOPED_TRACE(length);
        bool ok = true;
        EXPECT_FALSE(readAll(std::string_view(text).substr(0, length), &ok).isSet());
        EXPECT_FALSE(ok);
    }
    EXPECT_TRUE(readAll(text).isSet());
}

TEST(XmlRpcBadInput, UnterminatedTagsAndEntitiesAtTheEnd) {
    struct Case {
        const char* text;
        XmlRpcVariant expected;  // invalid: the read fails
    };
    const std::vector<Case> cases = {
        {"<value><i4>1", XmlRpcVariant()},
        {"<value><i4", XmlRpcVariant()},
        {"<value><stri", XmlRpcVariant()},
        {"<value>abc", XmlRpcVariant()},
        {"<value><base64>YWJj", XmlRpcVariant()},
        {"<value><dateTime.iso8601>20130102T03:04:05", XmlRpcVariant()},
        {"<value><struct><member><name>a", XmlRpcVariant()},
        {"<value><struct><member><name>a</name><value>", XmlRpcVariant()},
        {"<value>a&am</value>", stringValue("a&am")},
        {"<value>a&</value>", stringValue("a&")},
        {"<value><base64>YW=j</base64></value>", binaryValue({'a'})},
        {"<value><base64>!!!!</base64></value>", binaryValue({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readAll(c.text), c.expected);
    }
}

using Clock = std::chrono::steady_clock;

// Texts built so that a reader that searched the rest of the text once per
// element would take minutes; a linear reader takes milliseconds.
TEST(XmlRpcBadInput, PathologicalTextsReadInLinearTime) {
    const std::size_t count = 100000;
    const std::vector<std::pair<const char*, std::string>> texts = {
        // Every member searches for a name tag that never comes.
        {"members without names", "<value><struct>" +
                                      repeat("<member><value><i4>1</i4></value></member>", count) +
                                      "</struct></value>"},
        // Every element misses its closing value tag.
        {"unclosed elements",
         "<value><array><data>" +
             repeat("<value><array><data><value><i4>1</i4></value></data></array>", count)},
        // Every value waits for a closing tag that never comes.
        {"nested unclosed", repeat("<value><array><data><value><i4>1</i4></value></data></array>", count)},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        const auto start = Clock::now();
        (void)readAll(text);
        const auto elapsed = Clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(5)) << text.size() << " bytes";
    }
}

std::string fixtureBytes(const char* name) {
    std::ifstream file(std::string(KVT_FIXTURES_DIR) + "/xmlrpc/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The fastest of a few calls that answer with text, so that a busy machine
// does not decide the comparison.
Clock::duration fastestCall(const std::string& text, std::int32_t& status, XmlRpcVariant& result) {
    CannedTransport transport;
    transport.answer = text;
    XmlRpcClient client(&transport);
    Clock::duration fastest = Clock::duration::max();
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        status = client.execute("m", nullptr, result);
        fastest = std::min(fastest, Clock::now() - start);
    }
    return fastest;
}

// Nested short-form values that fail deep inside make the value around them
// close inside the failed part and read it again; read literally, each level
// multiplies the work (this answer of 3.4 KB took half a second, and every
// further 500 bytes five times as long). It reads as before, in about the time
// of a plain answer of the same size.
TEST(XmlRpcBadInput, NestedFailuresReadInTheTimeOfAFlatText) {
    const std::string slow = fixtureBytes("nested_short_form_response.bin");
    ASSERT_GT(slow.size(), 3000u);
    const std::string head = "<methodResponse><params><param><value><array><data>";
    const std::string tail = "</data></array></value></param></params></methodResponse>";
    const std::string element = "<value><i4>1</i4></value>";
    const std::string flat = head + repeat(element, (slow.size() - head.size() - tail.size()) / element.size()) + tail;

    ReportCapture reports;
    std::int32_t status = -1;
    XmlRpcVariant result;
    const auto flatTime = fastestCall(flat, status, result);
    ASSERT_EQ(status, 0);
    const auto slowTime = fastestCall(slow, status, result);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(result, arrayValue({}));
    EXPECT_TRUE(result.usesShortTags());
    EXPECT_LT(slowTime, 50 * flatTime + std::chrono::milliseconds(20));
}

TEST(XmlRpcBadInput, ResponsesWithBrokenValuesGive4317) {
    CannedTransport transport;
    ReportCapture reports;
    XmlRpcClient client(&transport);
    for (const std::string& answer : {std::string("<methodResponse><params><param>") + nestedArrays(100000),
                                      std::string("<methodResponse><fault><value><struct><member>"),
                                      std::string("<methodResponse"), std::string(1 << 20, '<')}) {
        transport.answer = answer;
        XmlRpcVariant result;
        EXPECT_EQ(client.execute("m", nullptr, result), kXmlRpcParseFailed);
    }
    EXPECT_EQ(reports.errors.size(), 4u);
}

}  // namespace
}  // namespace KvtXmlRpc
