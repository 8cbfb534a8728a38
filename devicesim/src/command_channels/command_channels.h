// The simulated devices' side of the command channels: PAI commands (39) on
// the device memory, DIF commands (block answers for codes 51 and 52, a
// 4-byte result for codes 50 and 53), unified commands (67), system commands
// (66), the trigger configuration (15) and the data object broadcast
// configuration (68).
//
// PAI commands (the device's GRAM is its memory, 16-bit words):
//   kPaiCopy  copies min(dwInpDataLength, dwOutDataLength) words from
//             dwInpGRAMAddr to dwOutGRAMAddr; answers 0 and that count.
//   kPaiFill  writes dwInpDataLength copies of the word at dwInpGRAMAddr from
//             dwOutGRAMAddr on, whatever the PC's capacity; answers 0 and
//             dwInpDataLength (more words than the PC asked for when its
//             capacity is smaller).
//   others    answer kPaiUnknownCommand and 0 words; so do counts above
//             kPaiMaxWords (kPaiTooManyWords).
// DIF block answers (51, 52): the request's data comes back, 51 as it came,
// 52 with its bytes in reverse order, in blocks of at most
// dif_block_bytes() (default kDifBlockBytes): every block but the last with
// the result -3266, the last with 0; no data gives one empty block. A test
// may script the blocks instead (set_dif_blocks). Other DIF codes (50, 53)
// answer the number of data bytes received.
// Unified commands, by the first command value: kUnifiedEcho answers the
// items as they came, kUnifiedReverse each item's bytes in reverse order (both
// with result 0, empty items included), kUnifiedCount no items and the number
// of items as its result; any other value kUnifiedUnknown and no items.
// System commands: "ping" answers 0, "result <n>" answers n, anything else
// kSystemUnknownCommand. Every text is kept per device.
// Trigger and broadcast configurations are kept per device (no answer).
//
// Requests whose lengths do not fit together (a header length that does not
// match the fields, data beyond kChannelMaxData) end the connection: the
// device cannot tell where the next request starts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

class Device;

inline constexpr uint16_t kTriggerConfigCommand = 15;
inline constexpr uint16_t kPaiCommand = 39;
inline constexpr uint16_t kSystemCommand = 66;
inline constexpr uint16_t kUnifiedCommand = 67;
inline constexpr uint16_t kBroadcastConfigCommand = 68;
inline constexpr uint16_t kDifEchoCode = 51;
inline constexpr uint16_t kDifReverseCode = 52;
inline constexpr std::array<uint16_t, 2> kDifResultCodes = {50, 53};

inline constexpr uint16_t kPaiCopy = 1;
inline constexpr uint16_t kPaiFill = 2;
inline constexpr int16_t kPaiUnknownCommand = -4;
inline constexpr int16_t kPaiTooManyWords = -6;
inline constexpr uint32_t kPaiMaxWords = 1u << 20;

inline constexpr int32_t kDifMoreBlocks = -3266;
inline constexpr uint32_t kDifBlockBytes = 4096;

inline constexpr uint32_t kUnifiedEcho = 1;
inline constexpr uint32_t kUnifiedReverse = 2;
inline constexpr uint32_t kUnifiedCount = 3;
inline constexpr int32_t kUnifiedUnknown = -1;

inline constexpr int32_t kSystemUnknownCommand = -1;

inline constexpr size_t kBroadcastConfigValues = 10;
// The most data a DIF or unified request may carry.
inline constexpr uint32_t kChannelMaxData = 16u << 20;

struct DifBlock {
    int32_t result = 0;
    std::vector<uint8_t> bytes;
};

// What the devices keep of the command channels, per device, for tests.
class CommandChannels {
  public:
    // Blocks answered to every DIF block command instead of the echo (until cleared).
    void set_dif_blocks(const Device& device, std::vector<DifBlock> blocks);
    void clear_dif_blocks(const Device& device);
    std::optional<std::vector<DifBlock>> dif_blocks(const Device& device) const;
    // The most data of one echoed block (at least 1).
    void set_dif_block_bytes(const Device& device, uint32_t bytes);
    uint32_t dif_block_bytes(const Device& device) const;

    void keep_trigger_config(const Device& device, std::vector<uint16_t> words);
    std::optional<std::vector<uint16_t>> trigger_config(const Device& device) const;
    void keep_broadcast_config(const Device& device,
                               const std::array<uint32_t, kBroadcastConfigValues>& values);
    std::optional<std::array<uint32_t, kBroadcastConfigValues>> broadcast_config(const Device& device) const;
    void keep_system_command(const Device& device, std::string text);
    std::vector<std::string> system_commands(const Device& device) const;

  private:
    struct PerDevice {
        std::optional<std::vector<DifBlock>> dif_blocks;
        uint32_t dif_block_bytes = kDifBlockBytes;
        std::optional<std::vector<uint16_t>> trigger_config;
        std::optional<std::array<uint32_t, kBroadcastConfigValues>> broadcast_config;
        std::vector<std::string> system_commands;
    };
    template <typename Value>
    Value read(const Device& device, Value PerDevice::*field) const;

    mutable std::mutex mutex_;
    std::map<const Device*, PerDevice> devices_;
};

// Adds the command channel handlers to `dispatcher` (replacing earlier ones
// for the same codes) and returns what they keep.
std::shared_ptr<CommandChannels> add_command_channels(Dispatcher& dispatcher);

}  // namespace kvt::devsim
