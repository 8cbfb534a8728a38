// The erase of the program sector: the flash's unlock and erase command
// sequence, then polling the sector until the device reports it ready (bits
// 7 and 15 of the word read both set).
#include <array>

#include "elapsed.h"
#include "fixtool/device_words.h"
#include "fixtool/flash_patch.h"

namespace fixtool {
namespace {

struct FlashCommand {
    std::uint32_t address;
    std::uint16_t value;
};

constexpr std::array<FlashCommand, 6> kSectorEraseSequence = {{
    {kFlashUnlockAddress1, 0x00AA},
    {kFlashUnlockAddress2, 0x0055},
    {kFlashUnlockAddress1, 0x0080},
    {kFlashUnlockAddress1, 0x00AA},
    {kFlashUnlockAddress2, 0x0055},
    {kProgramSectorAddress, 0x0030},
}};

constexpr std::uint16_t kReadyBits = 0x8080;

constexpr bool sectorReady(std::uint16_t word) noexcept {
    return ((word ^ 0xFFFFu) & kReadyBits) == 0;
}

}  // namespace

std::int32_t EraseProgramSector(ActionContext& context, std::uint32_t connection) {
    for (const FlashCommand& command : kSectorEraseSequence) {
        const std::int32_t code = context.link.writeValue(connection, command.address, command.value);
        if (code != 0) {
            return code;
        }
    }
    // The device is polled without pause, as the flash expects.
    const Stopwatch stopwatch(context.clock);
    for (;;) {
        std::uint16_t word = 0;
        const std::int32_t code = context.link.readValue(connection, kProgramSectorAddress, word);
        if (code != 0) {
            return code;
        }
        if (sectorReady(word)) {
            return 0;
        }
        if (stopwatch.elapsedMs() > kEraseWaitMs) {
            return kEraseTimeout;
        }
    }
}

}  // namespace fixtool
