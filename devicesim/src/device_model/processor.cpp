// The signal processor: halt and restart requests guarded by the halt code,
// the loaded program writable only while halted, and the measurement that
// the stop command ends.
#include <kltcp20_device_words.h>

#include <memory>
#include <mutex>

#include "model_parts.h"

namespace kvt::devsim::model {
namespace {

constexpr uint32_t kLoadedProgramLast = kLoadedProgramWord + kProgramSectorWordCount - 1;

class Processor {
  public:
    Processor(DeviceMemory& memory, const DeviceConfig& config) : memory_(memory), config_(config) {}

    void request(uint32_t address, uint16_t value) {
        if (value != KLTCP_HALT_CODE) return;
        std::lock_guard lock(mutex_);
        if (address == kHaltRequestWord) {
            memory_.poke(kModelHalted, 1);
            stopping_ = false;
        } else {
            restart_processor(memory_, config_);
        }
    }

    void write_program(uint32_t address, uint16_t value) {
        if (memory_.peek(kModelHalted) != 0) memory_.poke(address, value);
    }

    // The stop command is taken while a measurement runs; any other value is kept.
    void write_command(uint16_t value) {
        std::lock_guard lock(mutex_);
        if (value != kStopCommand) {
            memory_.poke(kCommandWord, value);
            return;
        }
        if (memory_.peek(kStateWord) == kStateMeasuring) {
            stopping_ = true;
            stop_polls_left_ = kStopPolls;
            memory_.poke(kCommandWord, kStopCommand);
        } else {
            memory_.poke(kCommandWord, 0);
        }
    }

    // While the stop runs the command word shows the command for kStopPolls
    // reads; at the next one the measurement has ended.
    uint16_t read_command(uint16_t stored) {
        std::lock_guard lock(mutex_);
        if (!stopping_) return stored;
        if (stop_polls_left_ > 0) {
            --stop_polls_left_;
            return stored;
        }
        stopping_ = false;
        memory_.poke(kCommandWord, 0);
        memory_.poke(kStateWord, 0);
        return 0;
    }

  private:
    DeviceMemory& memory_;
    const DeviceConfig& config_;
    std::mutex mutex_;
    bool stopping_ = false;
    unsigned stop_polls_left_ = 0;
};

}  // namespace

void restart_processor(DeviceMemory& memory, const DeviceConfig& config) {
    memory.poke(kModelHalted, 0);
    memory.poke(kModelRestarts, static_cast<uint16_t>(memory.peek(kModelRestarts) + 1));
    if (!config.restart_stuck) memory.poke(kStateWord, 0);
}

void install_processor(DeviceMemory& memory, const DeviceConfig& config) {
    auto processor = std::make_shared<Processor>(memory, config);
    memory.on_write(kHaltRequestWord, kRestartRequestWord,
                    [processor](uint32_t address, uint16_t value) { processor->request(address, value); });
    memory.on_write(kLoadedProgramWord, kLoadedProgramLast, [processor](uint32_t address, uint16_t value) {
        processor->write_program(address, value);
    });
    memory.on_write(kCommandWord, kCommandWord,
                    [processor](uint32_t, uint16_t value) { processor->write_command(value); });
    memory.on_read(kCommandWord, kCommandWord,
                   [processor](uint32_t, uint16_t stored) { return processor->read_command(stored); });
}

}  // namespace kvt::devsim::model
