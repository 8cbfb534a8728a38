// The simulated device's side of the command channels, served from a byte
// buffer: what it answers to each command, what it keeps, and that a request
// whose lengths do not fit together ends the connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "command_channels/command_channels.h"
#include "kvt/devsim/device.h"
#include "kvt/test/dispatch_table_fixture.h"
#include "wire_bytes.h"

namespace kvt::devsim {
namespace {

using kltcp::testing::Bytes;
using kltcp::testing::frame;
using Data = std::vector<uint8_t>;

// Builds a PAI record as frame code 39. The length field 38 counts these 30 appended bytes (one
// u16 and seven u32) plus 8 more. The last test sends a record that declares 30 and carries 22
// bytes. The 0xAAAA, 0xBBBB and 100 words are fixed values that no test varies.
Bytes paiRequest(uint16_t command, uint32_t inputWords, uint32_t inputAddress, uint32_t capacity,
                 uint32_t outputAddress) {
    return frame(39, 38, 0)
        .u16(command)
        .u32(0xAAAA)
        .u32(inputWords)
        .u32(inputAddress)
        .u32(0xBBBB)
        .u32(capacity)
        .u32(outputAddress)
        .u32(100);
}

// One DIF answer block: the result word, the data length, then the data itself, with no padding
// between blocks.
Bytes block(int32_t result, const Data& data) {
    Bytes bytes = Bytes{}.u32(static_cast<uint32_t>(result)).u32(static_cast<uint32_t>(data.size()));
    bytes.bytes.insert(bytes.bytes.end(), data.begin(), data.end());
    return bytes;
}

// The length field counts the 20 header bytes (which include the item count) plus one 4-byte
// length word per item, but not the item data. For example, three items give 20 + 12 = 32.
Bytes unifiedRequest(uint32_t command, const std::vector<Data>& items) {
    Bytes request =
        Bytes{}.u16(67).u16(static_cast<uint16_t>(20 + 4 * items.size())).u32(command).u32(0).u32(0);
    request.u32(static_cast<uint32_t>(items.size()));
    for (const Data& item : items) request.u32(static_cast<uint32_t>(item.size()));
    for (const Data& item : items) request.bytes.insert(request.bytes.end(), item.begin(), item.end());
    return request;
}

// Mirrors the request layout without a length field: the result, the item count, every item
// length, then all item data in order.
Bytes unifiedAnswer(int32_t result, const std::vector<Data>& items) {
    Bytes answer = Bytes{}.u32(static_cast<uint32_t>(result)).u32(static_cast<uint32_t>(items.size()));
    for (const Data& item : items) answer.u32(static_cast<uint32_t>(item.size()));
    for (const Data& item : items) answer.bytes.insert(answer.bytes.end(), item.begin(), item.end());
    return answer;
}

// The length field counts the 4 header bytes plus the text, with no terminator, so "ping" gives 8.
Bytes systemRequest(const std::string& text) {
    return Bytes{}.u16(66).u16(static_cast<uint16_t>(4 + text.size())).text(text.data(), text.size());
}

// A request every device answers (read value), to see that the stream is still in step.
const Bytes Probe = frame(1, 12, 0).u32(0x00C00000);
// The probe's handler writes the word low byte first, so 0x5A5A read from memory arrives as these
// two bytes.
const Bytes ProbeAnswer = Bytes{}.u16(0x5A5A);

// Gives every test a simulated device that answers the probe and carries the command channels, so
// that each test can show the stream is still in step after its requests.
class SimulatedChannels : public kvt::test::DispatchTableFixture {
  protected:
    void SetUp() override {
        DispatchTableFixture::SetUp();
        // A fatal failure in the base set-up leaves no device to configure, so the rest of the
        // set-up is skipped.
        if (HasFatalFailure()) return;
        // Puts a known word at the probe's address, so ProbeAnswer is fixed for every test.
        device->memory().poke(0x00C00000, 0x5A5A);
        // Serves command 1 by answering the word at the probe's address, low byte first. If the
        // answer cannot be written, the handler closes the connection instead of going on serving.
        dispatcher.on_command(1, [](Device& d, Request& request) {
            const uint16_t value = d.memory().read(0x00C00000);
            const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
            return request.answer().write(bytes) ? Next::serve : Next::close;
        });
        // The channels are added after the probe handler. The fixture keeps them so tests can set
        // DIF blocks and read back what the device stored.
        channels = add_command_channels(dispatcher);
    }
    // Serves everything in `input`; the device's answers.
    Data serve(const Bytes& input) { return DispatchTableFixture::serve(input.bytes); }
    // Reads `count` words from device memory, for checking what a PAI command wrote and where it
    // stopped.
    std::vector<uint16_t> words(uint32_t address, size_t count) {
        std::vector<uint16_t> out(count);
        device->memory().read_block(address, out);
        return out;
    }

    std::shared_ptr<CommandChannels> channels;
};

// Five input words with a capacity of 3: only three are copied and the count answered is 3. The
// fourth output word staying 0 shows nothing was written past the capacity.
TEST_F(SimulatedChannels, PaiCopyStaysWithinTheCapacity) {
    const std::vector<uint16_t> input = {1, 2, 3, 4, 5};
    device->memory().poke_block(0x1000, input);
    EXPECT_EQ(serve(paiRequest(kPaiCopy, 5, 0x1000, 3, 0x2000)), Bytes{}.u16(0).u32(3).bytes);
    EXPECT_EQ(words(0x2000, 4), (std::vector<uint16_t>{1, 2, 3, 0}));
}

// Unlike copy, fill ignores the capacity of 40. It answers 100 and writes 100 copies of the first
// input word, and word 101 stays 0.
TEST_F(SimulatedChannels, PaiFillDeliversMoreThanTheCapacity) {
    device->memory().poke(0x1000, 0x7777);
    EXPECT_EQ(serve(paiRequest(kPaiFill, 100, 0x1000, 40, 0x2000)), Bytes{}.u16(0).u32(100).bytes);
    EXPECT_EQ(words(0x2000, 101), [] {
        std::vector<uint16_t> expected(100, 0x7777);
        expected.push_back(0);
        return expected;
    }());
}

// Command 99 answers kPaiUnknownCommand with a count of 0. A word count of 0xFFFFFFFF answers
// kPaiTooManyWords with a count of 0.
TEST_F(SimulatedChannels, PaiRefusesUnknownCommandsAndHugeCounts) {
    EXPECT_EQ(serve(paiRequest(99, 1, 0x1000, 1, 0x2000)),
              Bytes{}.u16(static_cast<uint16_t>(kPaiUnknownCommand)).u32(0).bytes);
    EXPECT_EQ(serve(paiRequest(kPaiFill, 0xFFFFFFFF, 0x1000, 1, 0x2000)),
              Bytes{}.u16(static_cast<uint16_t>(kPaiTooManyWords)).u32(0).bytes);
}

// With 4-byte blocks, 10 bytes split as 4 + 4 + 2. Every block but the last carries -3266 and the
// last carries 0. An empty request still answers one empty block with 0.
TEST_F(SimulatedChannels, DifBlockCodesAnswerTheDataInBlocks) {
    channels->set_dif_block_bytes(*device, 4);
    const Data data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Bytes request = frame(51, 8, 10);
    request.bytes.insert(request.bytes.end(), data.begin(), data.end());
    EXPECT_EQ(serve(request),
              (block(-3266, {1, 2, 3, 4}) + block(-3266, {5, 6, 7, 8}) + block(0, {9, 10})).bytes);
    // Rewrites the first byte from 51 to 52 and serves the same data again. Code 52 answers the
    // bytes reversed, with the same split.
    request.bytes[0] = 52;
    EXPECT_EQ(serve(request),
              (block(-3266, {10, 9, 8, 7}) + block(-3266, {6, 5, 4, 3}) + block(0, {2, 1})).bytes);
    EXPECT_EQ(serve(frame(51, 8, 0)), block(0, {}).bytes) << "no data: one empty block";
}

// Scripted blocks replace the data-derived answer, and the one data byte is still consumed, since
// the probe is answered right after. Once they are cleared, code 51 echoes its data again.
TEST_F(SimulatedChannels, DifBlockCodesAnswerScriptedBlocks) {
    channels->set_dif_blocks(*device, {{-3266, {1}}, {-3266, {}}, {-3281, {2, 3}}});
    EXPECT_EQ(serve(frame(52, 8, 1).u8(0) + Probe),
              (block(-3266, {1}) + block(-3266, {}) + block(-3281, {2, 3}) + ProbeAnswer).bytes);
    channels->clear_dif_blocks(*device);
    EXPECT_EQ(serve(frame(51, 8, 1).u8(9)), block(0, {9}).bytes);
}

// Code 50 with 3 bytes answers the single word 3, and code 53 with none answers 0, each as a u32
// byte count rather than blocks.
TEST_F(SimulatedChannels, OtherDifCodesAnswerTheNumberOfBytes) {
    EXPECT_EQ(serve(frame(50, 8, 3).u8(1).u8(2).u8(3) + frame(53, 8, 0) + Probe),
              (Bytes{}.u32(3).u32(0) + ProbeAnswer).bytes);
}

// Echo returns the items unchanged, empty one included. Reverse reverses each item. Count answers
// the item count 3 as its result with no items. Command 77 answers kUnifiedUnknown. An empty list
// is answered and leaves the stream in step.
TEST_F(SimulatedChannels, UnifiedCommandsEchoOrTransformTheItems) {
    const std::vector<Data> items = {{1, 2, 3}, {}, {4, 5}};
    EXPECT_EQ(serve(unifiedRequest(kUnifiedEcho, items)), unifiedAnswer(0, items).bytes);
    EXPECT_EQ(serve(unifiedRequest(kUnifiedReverse, items)), unifiedAnswer(0, {{3, 2, 1}, {}, {5, 4}}).bytes);
    EXPECT_EQ(serve(unifiedRequest(kUnifiedCount, items)), unifiedAnswer(3, {}).bytes);
    EXPECT_EQ(serve(unifiedRequest(77, items)), unifiedAnswer(kUnifiedUnknown, {}).bytes);
    EXPECT_EQ(serve(unifiedRequest(kUnifiedEcho, {}) + Probe), (unifiedAnswer(0, {}) + ProbeAnswer).bytes);
}

// "ping" answers 0 and "result -42" answers -42. The unparsable "result 4x" and the empty text
// both answer -1. All four texts are kept in order, the empty one included.
TEST_F(SimulatedChannels, SystemCommandsAreAnsweredAndKept) {
    EXPECT_EQ(serve(systemRequest("ping") + systemRequest("result -42") + systemRequest("result 4x") +
                    systemRequest("") + Probe),
              (Bytes{}.u32(0).u32(static_cast<uint32_t>(-42)) + Bytes{}.u32(static_cast<uint32_t>(-1)) +
               Bytes{}.u32(static_cast<uint32_t>(-1)) + ProbeAnswer)
                  .bytes);
    EXPECT_EQ(channels->system_commands(*device),
              (std::vector<std::string>{"ping", "result -42", "result 4x", ""}));
}

// Neither command answers, so the probe answer alone comes back. The broadcast length 44 is the 4
// header bytes plus ten u32 words, and word 9 holds 10 × 0x01010101.
TEST_F(SimulatedChannels, ConfigurationsAreKeptWithoutAnswer) {
    Bytes broadcast = Bytes{}.u16(68).u16(44);
    for (uint32_t i = 1; i <= 10; ++i) broadcast.u32(i * 0x01010101u);
    EXPECT_EQ(serve(frame(15, 12, 2).u16(0x1234).u16(0xFFFF) + broadcast + Probe), ProbeAnswer.bytes);
    EXPECT_EQ(channels->trigger_config(*device), (std::vector<uint16_t>{0x1234, 0xFFFF}));
    const auto kept = channels->broadcast_config(*device);
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)[9], 0x0A0A0A0Au);
}

// Each request is followed by the probe. An empty answer means the device closed the connection
// before reading the probe. For example, a header length of 20 with two items needs 28, and 40 is
// not the broadcast's 44.
TEST_F(SimulatedChannels, RequestsWhoseLengthsDoNotFitEndTheConnection) {
    const std::vector<std::pair<std::string, Bytes>> unfit = {
        {"unified header shorter than its items", Bytes{}.u16(67).u16(20).u32(1).u32(0).u32(0).u32(2)},
        {"unified header longer than its items",
         Bytes{}.u16(67).u16(28).u32(1).u32(0).u32(0).u32(1).u32(0).u32(0)},
        {"unified items beyond the limit",
         Bytes{}.u16(67).u16(24).u32(1).u32(0).u32(0).u32(1).u32(kChannelMaxData + 1)},
        {"trigger words that disagree with the count", frame(15, 12, 3).u16(1).u16(2)},
        {"broadcast configuration of another length", Bytes{}.u16(68).u16(40).fill(36, 0)},
        {"DIF data beyond the limit", frame(51, 8, kChannelMaxData + 1)},
        {"PAI record cut short", frame(39, 30, 0).fill(22, 0)},
    };
    // The name is streamed with the assertion so a failing case is identified.
    for (const auto& [name, request] : unfit) EXPECT_TRUE(serve(request + Probe).empty()) << name;
}

}  // namespace
}  // namespace kvt::devsim
