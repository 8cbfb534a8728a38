// Reads frames out of a recorded byte stream the way the receive thread does:
// never more than the parser wants, into a buffer that grows (and moves) as
// the frame grows; `piece` says how many of the wanted bytes one read gets.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "channel_data/frame_parser.h"

namespace netvan::test {

struct ParsedBlock {
    uint16_t tag;
    uint32_t count;
    intptr_t payload;  // offset into the frame, -1 when none
    uint16_t flags;
    intptr_t trailer;
    bool operator==(const ParsedBlock&) const = default;
};

struct ParsedFrame {
    int32_t result = 0;
    uint32_t length = 0;
    std::vector<ParsedBlock> blocks;  // up to the end descriptor, included
    bool operator==(const ParsedFrame&) const = default;
};

class FrameFeeder {
public:
    explicit FrameFeeder(std::function<uint32_t(uint32_t want)> piece, ParserRules rules = {})
        : piece_(std::move(piece)), parser_(rules), table_(kMaxBlocks) {}

    // Reads the next frame from `stream` at `at` (advanced past it).
    ParsedFrame next(const std::vector<uint8_t>& stream, size_t& at) {
        std::vector<uint8_t> buffer(8);
        uint32_t received = 0;
        uint32_t want = 2;
        bool first = true;
        ParsedFrame frame;
        for (;;) {
            if (received + want > buffer.size()) {
                // A new block each time, so that the frame always moves.
                std::vector<uint8_t> grown(received + want);
                std::memcpy(grown.data(), buffer.data(), received);
                buffer.swap(grown);
            }
            const uint32_t got = std::min<uint32_t>(piece_(want), static_cast<uint32_t>(stream.size() - at));
            if (got == 0) {
                frame.result = -3454;
                return frame;
            }
            std::memcpy(buffer.data() + received, stream.data() + at, got);
            at += got;
            received += got;
            if (got < want) {
                want -= got;
                continue;
            }
            frame.result = parser_.parse(table_.data(), buffer.data(), received, want, first);
            first = false;
            if (frame.result != 0 || want == 0) break;
        }
        frame.length = received;
        if (frame.result != 0) return frame;
        auto offset = [&](const void* p) {
            return p ? static_cast<const uint8_t*>(p) - buffer.data() : intptr_t{-1};
        };
        for (const BlockDescriptor& d : table_) {
            frame.blocks.push_back({d.tag, d.count, offset(d.payload), d.flags, offset(d.trailer)});
            if (d.tag == kTagEnd) break;
        }
        return frame;
    }

    // Parses `bytes` in one call, as if they had all arrived at once.
    ParsedFrame whole(const std::vector<uint8_t>& bytes, uint32_t& want) {
        ParsedFrame frame;
        frame.result = parser_.parse(table_.data(), bytes.data(), static_cast<uint32_t>(bytes.size()), want, true);
        frame.length = static_cast<uint32_t>(bytes.size());
        for (const BlockDescriptor& d : table_) {
            const auto offset = [&](const void* p) {
                return p ? static_cast<const uint8_t*>(p) - bytes.data() : intptr_t{-1};
            };
            frame.blocks.push_back({d.tag, d.count, offset(d.payload), d.flags, offset(d.trailer)});
            if (d.tag == kTagEnd) break;
        }
        return frame;
    }

private:
    std::function<uint32_t(uint32_t)> piece_;
    FrameParser parser_;
    std::vector<BlockDescriptor> table_;
};

}  // namespace netvan::test
