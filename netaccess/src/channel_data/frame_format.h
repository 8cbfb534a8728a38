// The channel data frame: tags, payload sizes, flags and limits of the blocks
// a device streams on its data connection, and the little-endian reads of
// their fields.
#pragma once

#include <cstdint>
#include <cstring>

#include "netvan20_channels.h"

namespace netvan {

using BlockDescriptor = ETHER_BLOCK_DESCRIPTOR;
static_assert(sizeof(BlockDescriptor) == 12 + 2 * sizeof(void*), "packed descriptor");

constexpr int32_t kFrameError = ETHER_ERR_FRAME;
constexpr int32_t kRefusedError = ETHER_ERR_REFUSED;
constexpr int32_t kBlockError = ETHER_ERR_BLOCKERROR;

constexpr uint16_t kChannelLimit = ETHER_TAG_CHANNEL_LIMIT;  // tags below are channel blocks
constexpr uint16_t kStoredChannelLimit = 550;               // channels the store and the writer handle
constexpr uint16_t kTagStatusBits = 60000;
constexpr uint16_t kTagStatusCodes = 60001;
constexpr uint16_t kTagCounter = 60002;
constexpr uint16_t kTagRecords = 60003;
constexpr uint16_t kTagValues = 60004;
constexpr uint16_t kTagShortValues = 60005;
constexpr uint16_t kTagTriples = 60006;
constexpr uint16_t kTagRequestAll = 60007;
constexpr uint16_t kTagUnused = 60008;
constexpr uint16_t kTagGroups = 60009;
constexpr uint16_t kTagProcessVars = ETHER_TAG_PROCESS_VARS;
constexpr uint16_t kTagEvents = ETHER_TAG_EVENT_LIST;
constexpr uint16_t kTagSync = ETHER_TAG_SYNC_MARKER;
constexpr uint16_t kTagRefusal = ETHER_TAG_REFUSAL;
constexpr uint16_t kTagEnd = ETHER_TAG_END;

constexpr uint32_t kMaxBlocks = ETHER_MAX_FRAME_BLOCKS;  // descriptors of one table, end included
constexpr uint32_t kMaxSamples = ETHER_MAX_SAMPLE_COUNT;
constexpr uint32_t kTrailerSize = ETHER_TRAILER_SIZE;
constexpr uint32_t kMaxRecords = 48;       // 60003
constexpr uint32_t kRecordSize = 14;
constexpr uint32_t kMaxShortValues = 16;   // 60005
constexpr uint32_t kGroupsHeader = 24;     // 60009
constexpr uint32_t kGroupsCountAt = 20;
constexpr uint32_t kMaxGroups = 6;
constexpr uint32_t kGroupSize = 20;
constexpr uint32_t kProcessVarsFixed = 12;  // 65529: length, reference, value
constexpr uint32_t kEventsFixed = 4;        // 65530: length

// Channel block flags.
constexpr uint16_t kFlagNotCounted = 0x0001;
constexpr uint16_t kFlagReset = 0x0002;
constexpr uint16_t kFlagFinished = 0x0004;
constexpr uint16_t kFlagCarried = 0x0008;
constexpr uint16_t kFlagRestart = 0x0010;
constexpr uint16_t kFlagTrailer = 0x0020;
constexpr uint16_t kFlagTimeField = 0x01C0;
constexpr uint16_t kFieldSkip = 0x0080;
constexpr uint16_t kFieldTime = 0x0040;
constexpr uint16_t kFlagDeviceError = 0x0200;
constexpr uint16_t kFlagReplaceStart = 0x0400;
// Blocks with any of these never join another block of their channel.
constexpr uint16_t kFlagsNeverJoined = kFlagFinished | kFlagRestart | kFlagTrailer | kFlagTimeField | kFlagDeviceError;

// Payload size of the pseudo channels of fixed size; 0 for every other tag.
constexpr uint32_t fixed_payload_size(uint16_t tag) {
    switch (tag) {
    case kTagStatusBits: return 8;
    case kTagStatusCodes: return 22;
    case kTagCounter: return 6;
    case kTagValues: return 128;
    case kTagTriples: return 24;
    case kTagRequestAll: return 2;
    default: return 0;
    }
}

inline uint16_t le16(const void* at) {
    const auto* b = static_cast<const uint8_t*>(at);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline uint32_t le32(const void* at) {
    const auto* b = static_cast<const uint8_t*>(at);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}
inline void put16(void* at, uint16_t v) {
    auto* b = static_cast<uint8_t*>(at);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(void* at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v));
    put16(static_cast<uint8_t*>(at) + 2, static_cast<uint16_t>(v >> 16));
}

inline const uint8_t* bytes_of(const void* p) { return static_cast<const uint8_t*>(p); }

}  // namespace netvan
