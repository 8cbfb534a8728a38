// The XML-RPC transport over a scripted session: the request frame byte for
// byte, and how the answer's header and body are read piece by piece.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kvt/xmlrpc/report.h"
#include "scripted_channel.h"
#include "xmlrpc_transport/ether_xmlrpc_transport.h"

namespace netvan::test {
namespace {

// Installs itself as the report's error handler for its lifetime and restores the handler it
// replaced, so a test sees only the errors of its own exchange.
class CollectedErrors final : public KvtXmlRpc::XmlRpcErrorHandler {
  public:
    // setErrorHandler returns the previous handler, which the destructor puts back.
    CollectedErrors() : m_before(KvtXmlRpc::XmlRpcReport::setErrorHandler(this)) {}
    ~CollectedErrors() override { KvtXmlRpc::XmlRpcReport::setErrorHandler(m_before); }
    void error(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;

  private:
    KvtXmlRpc::XmlRpcErrorHandler* m_before;
};

// The channel prefix comes first. Next is the POST header, whose Content-length is the body size,
// 300 here, and which ends with a blank line. The body follows.
TEST(XmlRpcRequestFrame, PrefixThenHeaderLinesThenTheBody) {
    ScriptedChannel channel;
    EtherXmlRpcClientTransport transport(7, channel);
    const std::string body(300, 'x');
    EXPECT_EQ(transport.writeRequest(body), 0);
    const std::string expected = std::string("\x46\x00\x04\x00", 4) +
                                 "POST /RPC2 HTTP/1.1\r\n"
                                 "User-Agent: ZEZORUVOV++ 1.0\r\n"
                                 "Host: kvtDevice:1200\r\n"
                                 "Content-Type: text/xml\r\n"
                                 "Content-length: 300\r\n"
                                 "\r\n" +
                                 body;
    EXPECT_EQ(channel.sent, expected);
}

// A failed send returns its own code, leaves the response empty instead of "old", and no receive
// is tried.
TEST(XmlRpcRequestFrame, ASendFailureEndsTheExchangeWithItsCode) {
    ScriptedChannel channel({"never read"});
    channel.sendStatus = -3454;
    EtherXmlRpcClientTransport transport(7, channel);
    std::string response = "old";
    EXPECT_EQ(transport.execute("<x/>", response), -3454);
    EXPECT_EQ(response, "");
    EXPECT_EQ(channel.receives, 0);
}

struct AnswerCase {
    const char* name;
    std::vector<std::string> pieces;  // one per receive
    std::int32_t status;
    std::string body;      // what the caller gets on 0
    int receives;          // receives the exchange took
    std::string message;   // part of the error reported, if any
};

void PrintTo(const AnswerCase& test, std::ostream* out) {
    *out << test.name;
}

class XmlRpcAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// Besides the status, each case checks how many receives were used, which shows where reading
// stopped. Errors must be absent, or be one line containing the case's message.
TEST_P(XmlRpcAnswerTest, HeaderAndBodyAreReadAsTheyArrive) {
    const AnswerCase& test = GetParam();
    CollectedErrors errors;
    ScriptedChannel channel(test.pieces);
    EtherXmlRpcClientTransport transport(7, channel);
    std::string response;
    EXPECT_EQ(transport.execute("<call/>", response), test.status);
    if (test.status == 0) {
        EXPECT_EQ(response, test.body);
    }
    EXPECT_EQ(channel.receives, test.receives);
    if (test.message.empty()) {
        EXPECT_TRUE(errors.lines.empty());
    } else {
        ASSERT_EQ(errors.lines.size(), 1u);
        EXPECT_NE(errors.lines[0].find(test.message), std::string::npos) << errors.lines[0];
    }
}

const std::string Body42(42, 'b');

// The header name may be in any case, but a blank must follow the colon. LF LF also ends the
// header. The last Content-length before the body counts, and bytes past the length are handed on.
// A length of 0, a negative length or one above 16777216 is refused. When the script runs out, the
// receive's kClosedByDevice is returned, and that happens on the second receive.
INSTANTIATE_TEST_SUITE_P(
    Answers, XmlRpcAnswerTest,
    ::testing::Values(
        AnswerCase{"OneReceiveHoldsAll", {"HTTP/1.1 200 OK\r\nContent-length: 5\r\n\r\nhello"}, 0, "hello", 1, ""},
        AnswerCase{"NameInAnyCase", {"HTTP/1.1 200 OK\r\ncontent-LENGTH: 42\r\n\r\n" + Body42}, 0, Body42, 1, ""},
        AnswerCase{"NoBlankAfterTheColon",
                   {"HTTP/1.1 200 OK\r\nContent-length:42\r\n\r\n" + Body42},
                   kTransportFailed,
                   "",
                   1,
                   "No Content-length specified"},
        AnswerCase{"HeaderEndsInTwoLineFeeds", {"HTTP/1.1 200 OK\nContent-length: 3\n\nabc"}, 0, "abc", 1, ""},
        AnswerCase{"HeaderSplitOverTwoReceives",
                   {"HTTP/1.1 200 OK\r\nConte", "nt-length: 3\r\n\r\nabc"},
                   0,
                   "abc",
                   2,
                   ""},
        // The header end needs a byte after it to count; the body then comes on its own.
        AnswerCase{"BodyInTheNextReceives", {"Content-length: 6\r\n\r\n", "abc", "def"}, 0, "abcdef", 3, ""},
        AnswerCase{"BytesBeyondTheLengthAreHandedOn", {"Content-length: 2\r\n\r\nabcd"}, 0, "abcd", 1, ""},
        AnswerCase{"LastLengthBeforeTheBodyCounts",
                   {"Content-length: 9\r\nContent-length: 2\r\n\r\nab"},
                   0,
                   "ab",
                   1,
                   ""},
        AnswerCase{"LengthZero",
                   {"Content-length: 0\r\n\r\nx"},
                   kTransportFailed,
                   "",
                   1,
                   "Invalid Content-length specified (0)."},
        AnswerCase{"NegativeLength",
                   {"Content-length: -7\r\n\r\nx"},
                   kTransportFailed,
                   "",
                   1,
                   "Invalid Content-length specified (-7)."},
        AnswerCase{"LengthBeyondTheLimit",
                   {"Content-length: 99999999999\r\n\r\nx"},
                   kTransportFailed,
                   "",
                   1,
                   "above the limit of 16777216 bytes"},
        // A NUL in the first piece cuts what was received with the header;
        // the rest is read up to the length.
        AnswerCase{"NulInTheFirstPiece",
                   {std::string("Content-length: 4\r\n\r\nab\0z", 25), "cd"},
                   0,
                   "abcd",
                   2,
                   ""},
        AnswerCase{"BodyStopsHalfWay",
                   {"Content-length: 10\r\n\r\nabc"},
                   kClosedByDevice,
                   "",
                   2,
                   ""},
        AnswerCase{"HeaderNeverComplete", {"HTTP/1.1 200 OK\r\n"}, kClosedByDevice, "", 2, ""}));

// Each piece holds exactly one receive's worth of 'h' with no header end. The transport gives up
// once kMaxResponseHeader bytes have come in, well before the 100 pieces run out, and reports the
// 65536-byte limit.
TEST(XmlRpcAnswerLimits, AHeaderThatNeverEndsStopsAtItsLimit) {
    CollectedErrors errors;
    const std::vector<std::string> pieces(100, std::string(kReceiveChunkSize, 'h'));
    ScriptedChannel channel(pieces);
    EtherXmlRpcClientTransport transport(7, channel);
    std::string response;
    EXPECT_EQ(transport.execute("<call/>", response), kTransportFailed);
    // Reading stops exactly at the limit: 65536 bytes take kMaxResponseHeader / kReceiveChunkSize
    // receives, and not one more.
    EXPECT_EQ(static_cast<std::size_t>(channel.receives), kMaxResponseHeader / kReceiveChunkSize);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("No header end within 65536 bytes"), std::string::npos);
}

}  // namespace
}  // namespace netvan::test
