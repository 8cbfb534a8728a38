/*
 * Checks AnswerWriter, which sends an answer through a stream and applies the fault knobs given to
 * it: dropping, delaying, cutting and corrupting. write_answer sends one six-byte answer in two
 * writes through a ScriptedStream and a RecordingPause and collects the bytes sent, whether the
 * stream was closed, whether both writes succeeded and which waits were requested. broken() must
 * report any failed write, and a failed write stays failed.
 */
#include <gtest/gtest.h>

#include "kvt/devsim/request.h"
#include "scripted_stream.h"

namespace kvt::devsim {
namespace {
using fakes::RecordingPause;
using fakes::ScriptedStream;

const std::vector<uint8_t> kAnswer = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};

// Writes the answer in two pieces (4 + 2 bytes), as a handler with a header and a body would.
struct Outcome {
    // sent and closed come from the stream, ok from both writes and waits from the pause, so each
    // test can check all four.
    std::vector<uint8_t> sent;
    bool closed;
    bool ok;
    std::vector<uint32_t> waits;
};

Outcome write_answer(const FaultKnobs& faults) {
    ScriptedStream stream;
    RecordingPause pause;
    AnswerWriter writer(stream, faults, pause);
    const bool first = writer.write(std::span(kAnswer).first(4));
    const bool second = writer.write(std::span(kAnswer).subspan(4));
    // broken() must be true exactly when one of the two writes failed.
    EXPECT_EQ(writer.broken(), !(first && second));
    return {stream.written, stream.closed, first && second, pause.waits};
}

TEST(DevsimAnswerWriter, WithoutFaultsSendsTheAnswerUnchanged) {
    const Outcome out = write_answer({});
    EXPECT_EQ(out.sent, kAnswer);
    EXPECT_TRUE(out.ok);
    EXPECT_FALSE(out.closed);
    EXPECT_TRUE(out.waits.empty());
}

TEST(DevsimAnswerWriter, DropSendsNothingAndKeepsTheConnection) {
    FaultKnobs faults;
    faults.drop_answers = true;
    // The delay is set too, yet no wait is requested: a dropped answer is not delayed, and success
    // is still reported.
    faults.answer_delay_ms = 500;
    const Outcome out = write_answer(faults);
    EXPECT_TRUE(out.sent.empty());
    EXPECT_TRUE(out.ok);
    EXPECT_FALSE(out.closed);
    EXPECT_TRUE(out.waits.empty());
}

TEST(DevsimAnswerWriter, DelayWaitsOnceBeforeTheFirstByte) {
    FaultKnobs faults;
    faults.answer_delay_ms = 750;
    const Outcome out = write_answer(faults);
    EXPECT_EQ(out.sent, kAnswer);
    // Only one wait of 750 ms is asked for although there are two writes, so the delay comes
    // before the first piece only.
    EXPECT_EQ(out.waits, std::vector<uint32_t>{750});
}

TEST(DevsimAnswerWriter, DelayEndsTheConnectionWhenTheServiceStops) {
    ScriptedStream stream;
    RecordingPause pause;
    // With the service stopping, the wait ends the write with failure before a byte is sent, even
    // for a one-minute delay.
    pause.stopping = true;
    FaultKnobs faults;
    faults.answer_delay_ms = 60000;
    AnswerWriter writer(stream, faults, pause);
    EXPECT_FALSE(writer.write(kAnswer));
    EXPECT_TRUE(stream.written.empty());
}

TEST(DevsimAnswerWriter, CutSendsTheFirstBytesThenCloses) {
    struct Case {
        uint32_t cut_after;
        size_t sent;
    };
    // cut_after counts across pieces: 5 sends the whole 4-byte first piece and one byte of the
    // second, then closes; a cut of 6 equals the answer length and still closes.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{4, 4}, Case{5, 5}, Case{6, 6}}) {
        FaultKnobs faults;
        faults.cut_after = c.cut_after;
        const Outcome out = write_answer(faults);
        EXPECT_EQ(out.sent, std::vector<uint8_t>(kAnswer.begin(), kAnswer.begin() + c.sent)) << c.cut_after;
        EXPECT_TRUE(out.closed) << c.cut_after;
        EXPECT_FALSE(out.ok) << c.cut_after;
    }
    // An answer shorter than the cut is sent whole and the connection stays.
    FaultKnobs faults;
    faults.cut_after = 7;
    const Outcome out = write_answer(faults);
    EXPECT_EQ(out.sent, kAnswer);
    EXPECT_FALSE(out.closed);
}

TEST(DevsimAnswerWriter, CorruptInvertsTheFirstBytesAcrossPieces) {
    FaultKnobs faults;
    faults.corrupt_bytes = 5;
    const Outcome out = write_answer(faults);
    // Five bytes are inverted bitwise over both pieces, four of the first and one of the second,
    // e.g. 0x10 becomes 0xEF; the sixth byte is unchanged.
    EXPECT_EQ(out.sent, (std::vector<uint8_t>{0xEF, 0xDF, 0xCF, 0xBF, 0xAF, 0x60}));
    EXPECT_TRUE(out.ok);
}

TEST(DevsimAnswerWriter, WriteFailureBreaksTheAnswer) {
    ScriptedStream stream;
    // A stream closed beforehand makes the first write fail, and the writer keeps failing on later
    // writes.
    stream.closed = true;
    RecordingPause pause;
    AnswerWriter writer(stream, {}, pause);
    EXPECT_FALSE(writer.write(kAnswer));
    EXPECT_FALSE(writer.write(kAnswer));
    EXPECT_TRUE(writer.broken());
}

}  // namespace
}  // namespace kvt::devsim
