// Requests on a session: the frames sent, chunking at 730 words and at 64 KiB
// boundaries of the caller's buffer, the reply rules (three attempts while the
// receive times out, short and long replies), the flash acknowledges and the
// cluster packets.
#include <gtest/gtest.h>
#include <netvan20.h>

#include <cstring>
#include <numeric>

#include "fixture.h"
#include "frame/dispatch.h"

namespace {

using namespace nbtest;
using netvan::netbiosRequest;

// Matches the script's default call session.
constexpr std::int32_t kSession = 7;

// Code 0 is a good return, so the reply's bytes are taken as data.
Reply data(std::size_t bytes, std::uint8_t fill = 0x11) { return Reply{0, Bytes(bytes, fill)}; }
Reply word(std::uint16_t value) { return Reply{0, words({value})}; }
// A time-out reply carries no bytes.
Reply timeout() { return Reply{NRC_CMDTMO, {}}; }

// Code, parameters 1..3 of each frame sent, and the data bytes after it.
struct FrameSeen {
    std::uint16_t code, p1, p2, p3;
    std::size_t dataBytes;
    // The defaulted comparison checks every field, so whole frame lists can be compared with one
    // expectation.
    bool operator==(const FrameSeen&) const = default;
};

class SessionRequests : public TransportTest {
  protected:
    // Decodes each session frame as four little-endian words at offsets 0, 2, 4 and 6 and counts
    // the rest as data. A frame under 8 bytes would throw in wordAt.
    std::vector<FrameSeen> seen() const {
        std::vector<FrameSeen> out;
        for (const Sent& sent : frames()) {
            out.push_back({wordAt(sent.bytes, 0), wordAt(sent.bytes, 2), wordAt(sent.bytes, 4), wordAt(sent.bytes, 6),
                           sent.bytes.size() - 8});
        }
        return out;
    }
    std::int32_t request(const netvan::NetbiosRequest& r) { return transport->request(r); }
};

// A word buffer whose element `before` words ahead of a 64 KiB boundary is
// the start.
struct BoundaryBuffer {
    // 0x30000 bytes give room for 64 KiB on each side of the chosen boundary.
    explicit BoundaryBuffer(std::size_t wordsBefore) : storage(0x30000) {
        const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
        // At least 64 KiB into the storage, so that the words before it fit.
        const std::uintptr_t boundary = (address + 0x20000) & ~std::uintptr_t{0xFFFF};
        // 5000 words (10000 bytes), the most any case uses, fit easily in the room before the
        // boundary.
        start = reinterpret_cast<std::uint16_t*>(boundary - wordsBefore * 2);
    }
    std::vector<std::uint8_t> storage;
    std::uint16_t* start;
};

TEST_F(SessionRequests, ReadBlockIsCutAt730WordsAndAt64KiBBoundaries) {
    struct Case {
        const char* name;
        std::size_t wordsBeforeBoundary;  // 0: far from a boundary
        std::vector<std::uint16_t> chunks;
    };
    // Each list sums to 2000. With the boundary 1000 words in, the first 1000 split as 730 + 270,
    // and the 1000 after the boundary split the same way.
    const Case cases[] = {
        {"2000 words", 5000, {730, 730, 540}},
        {"boundary after 100 words", 100, {100, 730, 730, 440}},
        {"boundary after 1000 words", 1000, {730, 270, 730, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script().sent.clear();
        BoundaryBuffer buffer(c.wordsBeforeBoundary);
        // One reply of 2n bytes per expected chunk, so the queue empties exactly when the
        // transport makes no extra receive.
        for (const std::uint16_t n : c.chunks) script().replies.push_back(data(n * 2u, 0x22));
        ASSERT_EQ(request(netbiosRequest(0x03, kSession, 0x12345, buffer.start, 2000)), 0);
        std::vector<FrameSeen> expected;
        std::uint32_t address = 0x12345;
        for (const std::uint16_t n : c.chunks) {
            // The address is split into low and high words and advances in words. For example,
            // 0x12345 + 730 = 0x1261F for the second chunk.
            expected.push_back({3, static_cast<std::uint16_t>(address & 0xFFFF), static_cast<std::uint16_t>(address >> 16),
                                n, 0});
            address += n;
        }
        EXPECT_EQ(seen(), expected);
        // The last word holding the fill pattern shows that the final chunk was copied to the end
        // of the buffer.
        EXPECT_EQ(buffer.start[1999], 0x2222);
        EXPECT_TRUE(script().replies.empty());
    }
}

TEST_F(SessionRequests, ReceivesAreRepeatedWhileTheyTimeOutThreeTimesAtMost) {
    std::uint16_t value = 0;
    // Two time-outs, then the word on the third receive, which is the last one allowed.
    script().replies = {timeout(), timeout(), word(0x1234)};
    EXPECT_EQ(request(netbiosRequest(0x01, kSession, 0x10, &value)), 0);
    EXPECT_EQ(value, 0x1234);
    // Three time-outs use up the attempts, so the fourth reply is never read and the value keeps
    // its old contents.
    script().replies = {timeout(), timeout(), timeout(), word(0x5678)};
    EXPECT_EQ(request(netbiosRequest(0x01, kSession, 0x10, &value)), NRC_CMDTMO);
    EXPECT_EQ(value, 0x1234);
    // A session that ended ends the request at once.
    script().replies = {Reply{NRC_SABORT, {}}, word(1)};
    EXPECT_EQ(request(netbiosRequest(0x01, kSession, 0x10, &value)), NRC_SABORT);
}

TEST_F(SessionRequests, RepliesShorterOrLongerThanExpectedAreNotTakenForData) {
    BoundaryBuffer far(5000);  // one request: no boundary within the buffer
    std::uint16_t* buffer = far.start;
    std::fill(buffer, buffer + 100, 0xEEEE);
    struct Case {
        Reply reply;
        std::int32_t result;
    };
    // 98 words expect 196 bytes. Too few, too many and none all give NRC_INCOMP.
    const Case cases[] = {{data(150), NRC_INCOMP}, {data(201), NRC_INCOMP}, {data(0), NRC_INCOMP}};
    for (const Case& c : cases) {
        script().replies = {c.reply};
        EXPECT_EQ(request(netbiosRequest(0x03, kSession, 0, buffer + 1, 98)), c.result);
        // The sentinel words on both sides of the 98-word area stay as they were, so a refused
        // reply writes nothing outside it.
        EXPECT_EQ(buffer[0], 0xEEEE);
        EXPECT_EQ(buffer[99], 0xEEEE);
    }
}

TEST_F(SessionRequests, RequestWithoutReplyAndCountZero) {
    const std::uint16_t trigger[3] = {1, 2, 3};
    // A count of 0 sends no frame at all and still returns 0.
    EXPECT_EQ(request(netbiosRequest(0x0F, kSession, 0, trigger)), 0);
    EXPECT_TRUE(frames().empty());
    // Three words go as 6 data bytes in one frame, and no reply is read.
    EXPECT_EQ(request(netbiosRequest(0x0F, kSession, 3, trigger)), 0);
    EXPECT_EQ(seen(), (std::vector<FrameSeen>{{0x0F, 0, 0, 3, 6}}));
}

TEST_F(SessionRequests, WriteFlashSendsChunksEachWithItsAcknowledge) {
    std::vector<std::uint16_t> image(1000, 0xBEEF);
    // One acknowledge word for each of the two chunks.
    script().replies = {word(0), word(0)};
    ASSERT_EQ(request(netbiosRequest(0x0A, kSession, 0x12000, image.data(), 1000)), 0);
    // Flash addresses go as their low 16 bits, parameter 2 is 0.
    EXPECT_EQ(seen(), (std::vector<FrameSeen>{{0x0A, 0x2000, 0, 730, 1460}, {0x0A, 0x22DA, 0, 270, 540}}));
    struct Case {
        std::deque<Reply> replies;
        std::int32_t result;
    };
    // Any acknowledge other than a zero word maps to -2311, while a broken session passes its own
    // code through.
    const Case cases[] = {
        {{word(0), word(5)}, -2311},                  // refused
        {{timeout(), timeout(), timeout()}, -2311},   // never acknowledged
        {{word(0), Reply{0, {1}}}, -2311},            // a byte is not an acknowledge
        {{Reply{NRC_SABORT, {}}}, NRC_SABORT},        // the session broke
    };
    for (const Case& c : cases) {
        script().replies = c.replies;
        EXPECT_EQ(request(netbiosRequest(0x0A, kSession, 0, image.data(), 1000)), c.result);
    }
}

TEST_F(SessionRequests, SectorEraseAndFlashDetectTurnEveryFailureIntoTheirCodes) {
    struct Case {
        std::uint16_t code;
        std::deque<Reply> replies;
        std::int32_t result;
    };
    // Sector erase (0x0B) succeeds only on a zero word and gives ETHER_ERR_FLASH otherwise. Flash
    // detect (0x0C) gives 0 only on a word of 1 and gives 1 on anything else, session failures
    // included.
    const Case cases[] = {
        {0x0B, {word(0)}, 0},
        {0x0B, {word(1)}, ETHER_ERR_FLASH},
        {0x0B, {timeout(), timeout(), timeout()}, ETHER_ERR_FLASH},
        {0x0B, {Reply{NRC_SCLOSED, {}}}, ETHER_ERR_FLASH},
        {0x0C, {word(1)}, 0},
        {0x0C, {word(0)}, 1},
        {0x0C, {Reply{NRC_SABORT, {}}}, 1},
        {0x0C, {Reply{0, {1}}}, 1},
    };
    for (const Case& c : cases) {
        script().replies = c.replies;
        EXPECT_EQ(request(netbiosRequest(c.code, kSession, 0x4000)), c.result) << c.code;
    }
}

TEST_F(SessionRequests, SmallRepliesFollowTheirTable) {
    struct Case {
        const char* name;
        netvan::NetbiosRequest request;
        std::deque<Reply> replies;
        std::int32_t result;
    };
    // Reboot takes no second receive after a time-out. 0xFFFE is -2 as a signed word, negated to
    // 2. The silent case has no queued reply, so its receive times out.
    const Case cases[] = {
        {"reboot accepted", netbiosRequest(0x14, kSession), {word(0xC35A)}, 0},
        {"reboot refused", netbiosRequest(0x14, kSession), {word(1)}, ETHER_ERR_ARG},
        {"reboot timed out once", netbiosRequest(0x14, kSession), {timeout(), word(0xC35A)}, ETHER_ERR_ARG},
        {"control net negated", netbiosRequest(0x1D, kSession), {word(7)}, -7},
        {"rack log-in negated", netbiosRequest(0x1C, kSession, "RACK"), {word(0xFFFE)}, 2},
        {"global flash refused", netbiosRequest(0x17, kSession, 0, "\1\0", 1), {word(1)}, -2311},
        {"global flash erase", netbiosRequest(0x17, kSession, 0, "\1\0", 1), {word(3)}, ETHER_ERR_FLASH},
        {"global flash silent", netbiosRequest(0x17, kSession, 0, "\1\0", 1), {}, ETHER_ERR_ARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script().replies = c.replies;
        EXPECT_EQ(request(c.request), c.result);
    }
}

TEST_F(SessionRequests, SendsAreCutAt1468Bytes) {
    std::vector<std::uint8_t> bytes(3000, 0x42);
    // 3000 bytes go out as 1468 + 1468 + 64.
    ASSERT_EQ(transport->send(kSession, bytes.data(), 3000), 0);
    std::vector<std::size_t> sizes;
    for (const Sent& sent : frames()) sizes.push_back(sent.bytes.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1468, 1468, 64}));
}

// A cluster packet is a status word, a next-cluster word and a length word, followed by that many
// 0x5A data bytes.
Bytes packet(std::uint16_t status, std::uint16_t next, std::uint16_t length, std::size_t dataBytes) {
    Bytes bytes = words({status, next, length});
    bytes.resize(bytes.size() + dataBytes, 0x5A);
    return bytes;
}

TEST_F(SessionRequests, ClusterPacketsAreJoinedAndALengthBeyondWhatArrivedIsRefused) {
    std::vector<std::uint8_t> buffer(2 * 65536, 0);
    std::uint32_t cluster = 5;
    std::uint32_t size = 2;
    // Status 1 marks more packets to come. The sizes add up to 1462 + 100 + 10 = 1572, and the
    // last packet's next cluster, 0xFFFF, is written back.
    script().replies = {Reply{0, packet(1, 6, 1462, 1462)}, Reply{0, packet(0, 6, 100, 100)},
                        Reply{0, packet(0, 0xFFFF, 10, 10)}};
    ASSERT_EQ(request(netbiosRequest(0x1A, kSession, &cluster, &size, buffer.data())), 0);
    EXPECT_EQ(size, 1572u);
    EXPECT_EQ(cluster, 0xFFFFu);
    EXPECT_EQ(seen(), (std::vector<FrameSeen>{{0x1A, 0, 0, 0, 6}}));
    EXPECT_EQ(wordAt(frames()[0].bytes, 8), 0x0010);

    struct Case {
        Bytes bytes;
        std::int32_t result;
    };
    // In each refused case buffer[0] stays 0, so nothing is copied. 0xFFF0 as a signed word is
    // -16.
    const Case cases[] = {
        {packet(0, 1, 200, 100), KLTCP_ERR_ANSWER},  // length beyond the data
        {Bytes{1, 0, 2}, KLTCP_ERR_ANSWER},          // shorter than the header
        {packet(1, 1, 0, 0), KLTCP_ERR_ANSWER},      // more to come, but no data
        {packet(0xFFF0, 1, 0, 0), -16},              // the device's status
    };
    for (const Case& c : cases) {
        cluster = 5;
        size = 1;
        std::fill(buffer.begin(), buffer.end(), 0);
        script().replies = {Reply{0, c.bytes}};
        EXPECT_EQ(request(netbiosRequest(0x1A, kSession, &cluster, &size, buffer.data())), c.result);
        EXPECT_EQ(buffer[0], 0);
    }
}

TEST_F(SessionRequests, ClusterDataBeyondTheCallersClustersIsRefused) {
    std::vector<std::uint8_t> buffer(65536 + 2000, 0);
    std::uint32_t cluster = 5;
    std::uint32_t size = 1;
    // 45 packets of 1462 bytes come to 65790, more than 65536, and byte 65536 is never written.
    for (int i = 0; i < 45; ++i) script().replies.push_back(Reply{0, packet(1, 5, 1462, 1462)});
    EXPECT_EQ(request(netbiosRequest(0x1A, kSession, &cluster, &size, buffer.data())), KLTCP_ERR_TOOLONG);
    EXPECT_EQ(buffer[65536], 0);
}

TEST_F(SessionRequests, PaiAnswerIsAwaitedThenItsWordsRead) {
    BoundaryBuffer far(5000);
    std::uint16_t* output = far.start;
    ETHER_PAI_COMMAND command{};
    command.wCommand = 9;
    command.hpwOutData = output;
    command.dwOutDataLength = 2;
    command.dwOutGRAMAddr = 0x500;
    KLTCP_PAI_COMMAND packed{};
    packed.wCommand = 9;
    packed.dwOutDataLength = 2;
    // The first time-out is retried. The second reply answers the PAI frame, and the third holds
    // the two data words.
    script().replies = {timeout(), Reply{0, words({3, 3, 0})}, Reply{0, words({0xAA, 0xBB})}};
    EXPECT_EQ(request(netbiosRequest(0x27, kSession, &packed, &command)), -5);  // 3 words cut to 2
    EXPECT_EQ(command.dwOutDataLength, 2u);
    EXPECT_EQ(output[1], 0xBB);
    const auto all = seen();
    ASSERT_EQ(all.size(), 2u);
    // The PAI frame carries 30 data bytes and is followed by a read-block frame (code 3) of 2
    // words at dwOutGRAMAddr.
    EXPECT_EQ(all[0], (FrameSeen{0x27, 0, 0, 0, 30}));
    EXPECT_EQ(all[1], (FrameSeen{0x03, 0x500, 0, 2, 0}));
}

TEST_F(SessionRequests, PaiWithoutAnswerInTimeAsksTheFirmwareVersion) {
    struct Case {
        std::uint16_t version;
        std::int32_t result;
    };
    // Firmware before 0x47DC never answers in time: no answer is a failure;
    // later firmware is still working on it (5).
    for (const Case& c : {Case{0x4700, ETHER_ERR_ARG}, Case{0x47DC, 5}}) {
        ETHER_PAI_COMMAND command{};
        KLTCP_PAI_COMMAND packed{};  // quit time 0: 1500 ms of time-outs
        script().sent.clear();
        // Keyed on code 0x09, so only receives after the version request get the version, and the
        // PAI receives before it time out.
        script().answerFor[0x09] = word(c.version);
        EXPECT_EQ(request(netbiosRequest(0x27, kSession, &packed, &command)), c.result);
        const auto all = seen();
        ASSERT_EQ(all.size(), 2u);
        // The version is read as one word at 496 with code 9.
        EXPECT_EQ(all[1], (FrameSeen{0x09, 496, 0, 1, 0}));
    }
}

TEST_F(SessionRequests, DoubleWordsAreCutAt364AndAnyStatusIsReported) {
    BoundaryBuffer far(5000);  // no boundary within the 400 double words
    auto* buffer = reinterpret_cast<std::uint32_t*>(far.start);
    // Each reply is a status word followed by 4 bytes per double word.
    const auto reply = [](std::uint16_t status, std::size_t count) {
        Bytes bytes = words({status});
        bytes.resize(2 + count * 4, 0x33);
        return Reply{0, bytes};
    };
    script().replies = {reply(0, 364), reply(0, 36)};
    ASSERT_EQ(request(netbiosRequest(0x22, kSession, 0x1000, buffer, 400)), 0);
    // Chunked reads use code 0x24, and the address advances in words: 364 double words are 728
    // words.
    EXPECT_EQ(seen(), (std::vector<FrameSeen>{{0x24, 0x1000, 0, 364, 0}, {0x24, 0x1000 + 728, 0, 36, 0}}));
    EXPECT_EQ(buffer[399], 0x33333333u);
    script().replies = {reply(0, 364), reply(7, 36)};
    // A nonzero status in any chunk makes the whole request fail.
    EXPECT_EQ(request(netbiosRequest(0x22, kSession, 0x1000, buffer, 400)), -10100);
    script().sent.clear();
    script().replies = {reply(0, 1)};
    ASSERT_EQ(request(netbiosRequest(0x22, kSession, 0x1000, buffer, 1)), 0);
    // A request for one double word keeps code 0x22 instead of the chunked 0x24.
    EXPECT_EQ(seen().at(0).code, 0x22);  // a single double word
}

}  // namespace
