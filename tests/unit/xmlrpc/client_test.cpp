/*
 * Drives XmlRpcClient through CannedTransport, which records each request text and answers with a
 * preset text and status. The tests check that request texts match byte for byte, how results and
 * fault answers are read, that isFault is reset by each call, and that unreadable answers give
 * kXmlRpcParseFailed with one error report. Transport status codes and the missing-transport code
 * pass straight through, and in each of these failures the result is left unset.
 */
#include <gtest/gtest.h>

#include "fake_transport.h"
#include "kvt/xmlrpc/client.h"
#include "report_capture.h"
#include "test_values.h"

namespace KvtXmlRpc {
namespace {

using namespace KvtXmlRpc::testing;

// Every request begins with this XML declaration and the opening of methodCall, lines ending in
// CRLF.
constexpr const char* kPrefix = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<methodCall><methodName>";

// Wraps inner in a complete methodResponse text with the form a server sends.
std::string response(const std::string& inner) {
    return "<?xml version=\"1.0\"?>\r\n<methodResponse>" + inner + "</methodResponse>\r\n";
}

class XmlRpcClientTest : public ::testing::Test {
  protected:
    // Declared before client, so the transport exists when the client takes its address and
    // outlives the client on destruction.
    CannedTransport transport;
    XmlRpcClient client{&transport};
    XmlRpcVariant result;
    // Collects the error messages the client reports, so tests can count and compare them.
    ReportCapture reports;
};

TEST_F(XmlRpcClientTest, RequestTextsAreByteExact) {
    transport.answer = response("<params><param><value><i4>1</i4></value></param></params>");
    // A value read from short tags keeps that form and is written back with <va> and <bo>.
    XmlRpcVariant shortParam = readAll("<va><bo>1</bo></va>");

    struct Case {
        const char* name;
        std::function<std::int32_t()> call;
        std::string request;
    };
    // A null text and an invalid variant both produce a request with no params section.
    const std::vector<Case> cases = {
        {"text parameter", [&] { return client.execute("dev.get", "<value><i4>7</i4></value>", result); },
         std::string(kPrefix) + "dev.get</methodName>\r\n<params><param><value><i4>7</i4></value></param></"
                                "params></methodCall>\r\n"},
        {"no parameter text", [&] { return client.execute("dev.list", nullptr, result); },
         std::string(kPrefix) + "dev.list</methodName>\r\n</methodCall>\r\n"},
        {"invalid parameter value", [&] { return client.execute("dev.list", XmlRpcVariant(), result); },
         std::string(kPrefix) + "dev.list</methodName>\r\n</methodCall>\r\n"},
        {"array parameter is one parameter",
         [&] {
             // An array is sent as a single param holding the array, not one param per element.
             return client.execute("m", arrayValue({intValue(1), stringValue("a")}), result);
         },
         std::string(kPrefix) +
             "m</methodName>\r\n<params><param><value><array><data><value><i4>1</i4></value><value>a</value>"
             "</data></array></value></param></params></methodCall>\r\n"},
        {"short-form parameter goes out short", [&] { return client.execute("m", shortParam, result); },
         std::string(kPrefix) +
             "m</methodName>\r\n<params><param><va><bo>1</bo></va></param></params></methodCall>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so each call must send exactly one request.
        transport.requests.clear();
        EXPECT_EQ(c.call(), 0);
        ASSERT_EQ(transport.requests.size(), 1u);
        EXPECT_EQ(transport.requests[0], c.request);
    }
}

TEST_F(XmlRpcClientTest, ReadsTheResultAndEmptiesTexts) {
    // Line breaks and spaces between tags must not stop the result from being read.
    transport.answer =
        response("\r\n <params>\n <param>\n  <value><string>ok</string></value>\n</param></params>");
    EXPECT_EQ(client.execute("m", nullptr, result), 0);
    EXPECT_EQ(result, stringValue("ok"));
    EXPECT_FALSE(client.isFault());
    // After a call both stored texts are empty again.
    EXPECT_TRUE(client.requestText().empty());
    EXPECT_TRUE(client.responseText().empty());
    EXPECT_TRUE(reports.errors.empty());
}

TEST_F(XmlRpcClientTest, FaultSetsTheFlagAndReturnsZero) {
    transport.answer = response(
        "<fault><value><struct><member><name>faultCode</name><value><int>4</int></value></member>"
        "<member><name>faultString</name><value><string>Too "
        "many</string></value></member></struct></value></fault>");
    // A fault answer still returns 0. The fault struct becomes the result and isFault tells the
    // two cases apart.
    EXPECT_EQ(client.execute("m", nullptr, result), 0);
    EXPECT_TRUE(client.isFault());
    EXPECT_EQ(result["faultCode"].asInt(), 4);
    EXPECT_EQ(result["faultString"].asString(), "Too many");

    // A later call clears the flag, whether it gets an answer or not.
    transport.answer = response("<params><param><value>x</value></param></params>");
    EXPECT_EQ(client.execute("m", nullptr, result), 0);
    EXPECT_FALSE(client.isFault());
    transport.answer = response("<fault><value><struct></struct></value></fault>");
    EXPECT_EQ(client.execute("m", nullptr, result), 0);
    EXPECT_TRUE(client.isFault());
    // A transport failure returns its own status and also clears the fault flag.
    transport.status = -3266;
    EXPECT_EQ(client.execute("m", nullptr, result), -3266);
    EXPECT_FALSE(client.isFault());
}

TEST_F(XmlRpcClientTest, UnreadableResponsesGive4317AndTheirMessage) {
    struct Case {
        std::string answer;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"<methodCall><params><param><value>x</value></param></params></methodCall>",
         "XmlRpcClient::parseResponse(): Invalid response - no methodResponse. Response:\n"},
        {response("<result><value>x</value></result>"),
         "XmlRpcClient::parseResponse(): Invalid response - no param or fault tag. Response:\n"},
        {response("<params><value>x</value></params>"),
         "XmlRpcClient::parseResponse(): Invalid response - no param or fault tag. Response:\n"},
        {response("<params><param><value><i4>x</i4></value></param></params>"),
         "XmlRpcClient::parseResponse(): Invalid response value. Response:\n"},
        {response("<params><param></param></params>"),
         "XmlRpcClient::parseResponse(): Invalid response value. Response:\n"},
        {"", "XmlRpcClient::parseResponse(): Invalid response - no methodResponse. Response:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        reports.errors.clear();
        // Setting a value first shows that a failed read leaves the result unset, not stale.
        result = stringValue("stale");
        transport.answer = c.answer;
        EXPECT_EQ(client.execute("m", nullptr, result), kXmlRpcParseFailed);
        EXPECT_FALSE(result.isSet());
        ASSERT_EQ(reports.errors.size(), 1u);
        // The single report is the message followed by the full answer text, even when that text
        // is empty.
        EXPECT_EQ(reports.errors[0], c.message + c.answer);
        EXPECT_TRUE(client.responseText().empty());
    }
}

TEST_F(XmlRpcClientTest, TransportCodesPassThrough) {
    // With a non-zero transport status the answer is not read and nothing is reported.
    transport.status = -3266;
    transport.answer = response("<params><param><value>x</value></param></params>");
    result = stringValue("stale");
    EXPECT_EQ(client.execute("m", nullptr, result), -3266);
    EXPECT_FALSE(result.isSet());
    EXPECT_TRUE(reports.errors.empty());
}

TEST(XmlRpcClient, WithoutTransportGivesMinus9) {
    XmlRpcClient client(nullptr);
    XmlRpcVariant result = intValue(1);
    EXPECT_EQ(client.execute("m", nullptr, result), kXmlRpcNoTransport);
    // Both the text and the variant form of execute check for the transport first.
    EXPECT_EQ(client.execute("m", intValue(1), result), kXmlRpcNoTransport);
    EXPECT_FALSE(result.isSet());
}

TEST(XmlRpcClientTransport, ThreeArgumentExecuteCallsTheTwoArgumentOne) {
    CannedTransport transport;
    transport.answer = "answer";
    transport.status = 17;
    std::string response;
    // The three-argument execute returns the two-argument call's status and answer, and it records
    // the request once.
    EXPECT_EQ(transport.execute("request", response, 12345), 17);
    EXPECT_EQ(response, "answer");
    EXPECT_EQ(transport.requests, std::vector<std::string>{"request"});
    EXPECT_EQ(transport.flush(), 0);
}

}  // namespace
}  // namespace KvtXmlRpc
