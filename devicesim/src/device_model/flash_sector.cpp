// The program sector of the device's flash: the erase command sequence, the
// busy status while the erase runs, and programming outside it.
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "model_parts.h"

namespace kvt::devsim::model {
namespace {

struct FlashCommand {
    uint32_t address;
    uint16_t value;
};

constexpr std::array<FlashCommand, 6> kEraseSequence = {{
    {kFlashUnlockWord1, 0x00AA},
    {kFlashUnlockWord2, 0x0055},
    {kFlashUnlockWord1, 0x0080},
    {kFlashUnlockWord1, 0x00AA},
    {kFlashUnlockWord2, 0x0055},
    {kProgramSectorWord, 0x0030},
}};

constexpr uint32_t kSectorLast = kProgramSectorWord + kProgramSectorWordCount - 1;
// Status words while busy: bits 7 and 15 clear, bit 6 toggling as flash does.
constexpr uint16_t kBusyStatus = 0x0000;
constexpr uint16_t kToggleBit = 0x0040;

class FlashSector {
  public:
    FlashSector(DeviceMemory& memory, bool stays_busy) : memory_(memory), stays_busy_(stays_busy) {}

    // A write to a command address or the sector. True when the sector takes
    // the word as program data.
    bool command(uint32_t address, uint16_t value) {
        std::lock_guard lock(mutex_);
        const FlashCommand& expected = kEraseSequence[step_];
        if (address == expected.address && value == expected.value) {
            if (++step_ == kEraseSequence.size()) start_erase();
            return false;
        }
        // A wrong word ends the sequence; it may start a new one.
        step_ = address == kEraseSequence[0].address && value == kEraseSequence[0].value ? 1 : 0;
        return address >= kProgramSectorWord && address <= kSectorLast && busy_polls_left_ == 0;
    }

    // The words of a read from `first` on: as stored, or status words while
    // an erase runs (each read of the sector's first word counts as a poll).
    void read(uint32_t first, std::span<uint16_t> words) {
        std::lock_guard lock(mutex_);
        if (busy_polls_left_ == 0) {
            // This read finds the sector ready: the erase is over for the client too.
            if (memory_.peek(kModelEraseBusy) != 0) memory_.poke(kModelEraseBusy, 0);
            return;
        }
        for (size_t i = 0; i < words.size() && busy_polls_left_ > 0; ++i) {
            if (first + i == kProgramSectorWord && !stuck()) --busy_polls_left_;
            toggle_ ^= kToggleBit;
            words[i] = kBusyStatus | toggle_;
        }
    }

  private:
    bool stuck() const { return stays_busy_ || memory_.peek(kModelEraseStuck) != 0; }

    void start_erase() {
        step_ = 0;
        memory_.poke(kModelEraseStuck, 0);
        memory_.poke(kModelEraseBusy, 1);
        const std::vector<uint16_t> erased(kProgramSectorWordCount, 0xFFFF);
        memory_.poke_block(kProgramSectorWord, erased);
        memory_.poke(kModelErases, static_cast<uint16_t>(memory_.peek(kModelErases) + 1));
        busy_polls_left_ = kEraseBusyPolls;
    }

    DeviceMemory& memory_;
    const bool stays_busy_;
    std::mutex mutex_;
    size_t step_ = 0;
    unsigned busy_polls_left_ = 0;
    uint16_t toggle_ = 0;
};

}  // namespace

void install_flash_sector(DeviceMemory& memory, const DeviceConfig& config) {
    auto sector = std::make_shared<FlashSector>(memory, config.erase_stuck);
    const auto write = [sector, &memory](uint32_t address, uint16_t value) {
        if (sector->command(address, value)) memory.poke(address, value);
    };
    memory.on_write(kFlashUnlockWord2, kFlashUnlockWord2, write);
    memory.on_write(kFlashUnlockWord1, kFlashUnlockWord1, write);
    memory.on_write(kProgramSectorWord, kSectorLast, write);
    memory.on_read_block(kProgramSectorWord, kSectorLast,
                         [sector](uint32_t first, std::span<uint16_t> words) { sector->read(first, words); });
}

}  // namespace kvt::devsim::model
