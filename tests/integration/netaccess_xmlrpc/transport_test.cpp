// The XML-RPC exports of libnetvan20 against simulated devices over real
// sockets: the bytes on the session, answers as devices write them, the
// string objects and the global memory of the Ptr forms.
#include <gtest/gtest.h>
#include <kvt/platform.h>
#include <netvan20.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kvt/devsim/device.h"
#include "xmlrpc_device.h"

namespace netvan::test {
namespace {

using kvt::devsim::RawAnswer;

// This deleter frees each string object made in a test through Ether_StringFree on every exit
// path.
struct StringFree {
    void operator()(NETVAN_STRING* string) const { Ether_StringFree(string); }
};
using String = std::unique_ptr<NETVAN_STRING, StringFree>;

String makeString(const char* text = nullptr) {
    return String(Ether_StringCreate(text));
}

// The text is built from the length rather than up to the first NUL, so texts with embedded NULs
// compare in full.
std::string textOf(const NETVAN_STRING& string) {
    return string.text == nullptr ? std::string() : std::string(string.text, string.length);
}

// The text of a global memory block, which is freed.
std::string takeBlock(char* block) {
    // A null block reads as "<null>", so a test expecting "" can tell a missing block from an
    // empty one. A present block is freed once, and GlobalFree is expected to return null.
    const std::string text = block == nullptr ? std::string("<null>") : std::string(block);
    if (block != nullptr) {
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
    return text;
}

const char* const EchoCall =
    "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>Echo</methodName>\r\n"
    "<params><param><value><i4>5</i4></value></param></params></methodCall>\r\n";

using XmlRpcTransportTest = XmlRpcDeviceTest;

TEST_F(XmlRpcTransportTest, TheRequestGoesOutBehindThePrefixWithItsHeaderLines) {
    String request = makeString(EchoCall);
    String response = makeString();
    ASSERT_EQ(Ether_XMLRPCCall(session(PlainAddress), request.get(), response.get()), 0);
    const std::vector<std::uint8_t> sent = plain().requests().last();
    const std::string body = EchoCall;
    // The expected bytes are the four-byte prefix, then the HTTP header lines with Content-length
    // taken from EchoCall's size, then the body unchanged.
    const std::string expected = std::string("\x46\x00\x04\x00", 4) +
                                 "POST /RPC2 HTTP/1.1\r\n"
                                 "User-Agent: ZEZORUVOV++ 1.0\r\n"
                                 "Host: kvtDevice:1200\r\n"
                                 "Content-Type: text/xml\r\n"
                                 "Content-length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(std::string(sent.begin(), sent.end()), expected);
    EXPECT_NE(textOf(*response).find("<i4>5</i4>"), std::string::npos) << textOf(*response);
    // The response text is NUL-terminated one byte past its length.
    EXPECT_EQ(response->text[response->length], '\0');
}

// Each case is one scripted answer: the pieces the simulated device writes, a pause in
// milliseconds, the expected status and body, and text expected on standard error, where empty
// means none.
struct RawCase {
    const char* name;
    std::vector<std::string> pieces;
    std::uint32_t pauseMs;
    std::int32_t status;
    std::string body;
    std::string message;  // part of what reaches standard error
};

void PrintTo(const RawCase& test, std::ostream* out) {
    *out << test.name;
}

class XmlRpcRawAnswerTest : public XmlRpcDeviceTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(XmlRpcRawAnswerTest, TheDevicesAnswerIsReadAsItArrives) {
    const RawCase& test = GetParam();
    service->script(plain(), RawAnswer{test.pieces, test.pauseMs});
    char* response = nullptr;
    ::testing::internal::CaptureStderr();
    const std::int32_t status = Ether_XMLRPCCallPtr(session(PlainAddress), EchoCall, &response);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, test.status);
    const std::string body = takeBlock(response);
    // On failure a block is still returned, and it holds an empty text.
    EXPECT_EQ(body, test.status == 0 ? test.body : "") << "the copy is made whatever the result";
    if (test.message.empty()) {
        EXPECT_EQ(errors, "");
    } else {
        EXPECT_NE(errors.find(test.message), std::string::npos) << errors;
    }
}

const std::string Body42(42, 'b');

// The header name matches in any case, and a lone line feed can end header lines. Pieces split
// inside a header name or the body are joined. Content-length without a blank after the colon
// counts as missing, and a length of 0 is refused; both give -5.
INSTANTIATE_TEST_SUITE_P(
    Answers, XmlRpcRawAnswerTest,
    ::testing::Values(
        RawCase{"NameInAnyCase", {"HTTP/1.1 200 OK\r\ncontent-LENGTH: 42\r\n\r\n" + Body42}, 0, 0, Body42, ""},
        RawCase{"NoBlankAfterTheColon",
                {"HTTP/1.1 200 OK\r\nContent-length:42\r\n\r\n" + Body42},
                0,
                -5,
                "",
                "Error EtherXmlRpcClientTransport::readHeader: No Content-length specified"},
        RawCase{"HeaderEndsInTwoLineFeeds", {"HTTP/1.1 200 OK\nContent-length: 3\n\nabc"}, 0, 0, "abc", ""},
        RawCase{"HeaderInTwoPieces",
                {"HTTP/1.1 200 OK\r\nConten", "t-length: 3\r\n\r\nabc"},
                100,
                0,
                "abc",
                ""},
        RawCase{"BodyInTwoPieces", {"HTTP/1.1 200 OK\r\nContent-length: 6\r\n\r\nabc", "def"}, 100, 0, "abcdef", ""},
        RawCase{"LengthZero",
                {"HTTP/1.1 200 OK\r\nContent-length: 0\r\n\r\nx"},
                0,
                -5,
                "",
                "Error in EtherXmlRpcClientTransport::readHeader: Invalid Content-length specified (0)."}));

TEST_F(XmlRpcTransportTest, AnAnswerCutShortEndsWithTheLinksCode) {
    const std::string piece = "HTTP/1.1 200 OK\r\nContent-length: 100\r\n\r\nabc";
    // The header promises 100 bytes, but the 43-byte piece carries only 3 of them, and the device
    // cuts the link right after it.
    service->script(plain(), RawAnswer{{piece}, 0});
    plain().faults().set({.cut_after = static_cast<std::uint32_t>(piece.size())});
    char* response = nullptr;
    // The device closes after its piece: the receive ends with the link's code.
    const std::int32_t status = Ether_XMLRPCCallPtr(session(PlainAddress), EchoCall, &response);
    // Any negative code above -10000 passes, as the link's exact code is not pinned.
    EXPECT_LT(status, 0);
    EXPECT_GT(status, -10000);
    EXPECT_EQ(takeBlock(response), "");
}

TEST_F(XmlRpcTransportTest, MissingTextsGiveMinus9WithoutTraffic) {
    const std::int32_t connection = session(PlainAddress);
    String text = makeString("<value>1</value>");
    // A non-null marker and a fault of 7 show that refused calls write neither output.
    char* untouched = reinterpret_cast<char*>(0x1);
    std::uint8_t fault = 7;
    EXPECT_EQ(Ether_XMLRPCCallPtr(connection, nullptr, &untouched), -9);
    EXPECT_EQ(untouched, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(Ether_XMLRPCCall(connection, nullptr, text.get()), -9);
    EXPECT_EQ(Ether_XMLRPCCall(connection, text.get(), nullptr), -9);
    EXPECT_EQ(Ether_XMLRPCExecute(connection, nullptr, text.get(), text.get(), &fault), -9);
    EXPECT_EQ(Ether_XMLRPCExecutePtr(connection, nullptr, "", &untouched, &fault), -9);
    EXPECT_EQ(Ether_XMLRPCExecutePtr(connection, "Echo", nullptr, &untouched, &fault), -9);
    EXPECT_EQ(fault, 7);
    // Neither a raw request nor a parsed call reached the device.
    EXPECT_TRUE(plain().requests().recent().empty());
    EXPECT_TRUE(service->calls(plain()).empty());
}

TEST_F(XmlRpcTransportTest, ExecuteReturnsTheResultValueAsText) {
    String params = makeString("<value><struct><member><name>Count</name><value><i4>3</i4></value></member>"
                               "</struct></value>");
    String result = makeString();
    std::uint8_t fault = 7;
    const std::int32_t connection = session(PlainAddress);
    // Echo answers with its parameters, so the result text holds the Count member that was sent.
    ASSERT_EQ(Ether_XMLRPCExecute(connection, "Echo", params.get(), result.get(), &fault), 0);
    EXPECT_EQ(fault, 0);
    EXPECT_NE(textOf(*result).find("<name>Count</name>"), std::string::npos) << textOf(*result);

    String none = makeString();
    // The empty params string of this second call sends no params element, and GetDeviceInfo
    // answers with the simulated device's data.
    ASSERT_EQ(Ether_XMLRPCExecute(connection, "GetDeviceInfo", none.get(), result.get(), &fault), 0);
    EXPECT_NE(textOf(*result).find("Press line 3"), std::string::npos) << textOf(*result);
    const auto calls = service->calls(plain());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].body.find("<params>"), std::string::npos) << "an empty text sends no parameter";
}

TEST_F(XmlRpcTransportTest, AFaultAnswerSetsTheFaultFlag) {
    char* result = nullptr;
    std::uint8_t fault = 0;
    // A fault answer still returns 0; only the flag and the result text show the fault.
    ASSERT_EQ(Ether_XMLRPCExecutePtr(session(PlainAddress), "NoSuchMethod", "", &result, &fault), 0);
    EXPECT_EQ(fault, 1);
    const std::string text = takeBlock(result);
    EXPECT_NE(text.find("faultCode"), std::string::npos) << text;
    EXPECT_NE(text.find("-32601"), std::string::npos) << text;
}

TEST_F(XmlRpcTransportTest, AnAnswerThatIsNoMethodResponseLeavesTheResultsAlone) {
    service->script(plain(), RawAnswer{{"HTTP/1.1 200 OK\r\nContent-length: 5\r\n\r\nhello"}, 0});
    String result = makeString("before");
    std::uint8_t fault = 7;
    ::testing::internal::CaptureStderr();
    // The body "hello" is no methodResponse, so the call returns -4317 and leaves both the result
    // text and the fault flag as they were. The same object serves as params and result, so
    // "before" is also what was sent.
    EXPECT_EQ(Ether_XMLRPCExecute(session(PlainAddress), "Echo", result.get(), result.get(), &fault), -4317);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(textOf(*result), "before");
    EXPECT_EQ(fault, 7);
}

TEST(XmlRpcStringObject, CreateSetAndFree) {
    String string = makeString("abc");
    ASSERT_TRUE(string);
    EXPECT_EQ(textOf(*string), "abc");
    // Set copies the given length, including the embedded NUL, and adds a terminating NUL after
    // it.
    EXPECT_EQ(Ether_StringSet(string.get(), "x\0y", 3), 0);
    EXPECT_EQ(string->length, 3u);
    EXPECT_EQ(std::string(string->text, 4), std::string("x\0y\0", 4));
    // A null text with length 0 clears the string, while a null text with a nonzero length is
    // refused with -9.
    EXPECT_EQ(Ether_StringSet(string.get(), nullptr, 0), 0);
    EXPECT_EQ(string->text, nullptr);
    EXPECT_EQ(Ether_StringSet(string.get(), nullptr, 2), -9);
    EXPECT_EQ(Ether_StringSet(nullptr, "a", 1), -9);
    // Ether_StringFree accepts null.
    Ether_StringFree(nullptr);
    String empty = makeString();
    EXPECT_EQ(empty->text, nullptr);
    EXPECT_EQ(empty->length, 0u);
}

}  // namespace
}  // namespace netvan::test
