// The I2C bus of a simulated device: runs one command list on the chips'
// registers in device memory and gives the answer words. Shared by the I2C
// command of the TCP connections (13) and the NetBIOS request 0x0D.
#include "i2c_bus.h"

#include <algorithm>
#include <optional>

#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"

namespace kvt::devsim::memory {
namespace {

constexpr uint16_t kListTooShort = static_cast<uint16_t>(-6);
constexpr uint16_t kUnknownOperation = static_cast<uint16_t>(-4);

// The register space of the bus devices, with the position of transfers that
// run over several lists (first, middle and last blocks).
class I2cBus {
  public:
    explicit I2cBus(DeviceMemory& memory) : memory_(memory) {}

    std::vector<uint16_t> run(std::span<const uint16_t> list) {
        switch (list[0]) {
            case 1:
            case 2:
            case 3:
                return {0};  // reset, busy test, address test: all is well
            case 4:
            case 18:
                return write(list, true);
            case 7:
            case 8:
            case 9:
            case 19:
            case 20:
            case 21:
                return write(list, list[0] == 7 || list[0] == 19);
            case 5:
            case 6:
            case 13:
                return read(list, true);
            case 10:
            case 11:
            case 12:
            case 14:
            case 15:
                return read(list, list[0] == 10);
            case 16:
                return read_at_address(list);
            case 17:
                return write_at_address(list);
            default:
                return {kUnknownOperation};
        }
    }

  private:
    static constexpr uint16_t kSingleBlock = 257;
    static constexpr uint16_t kFirstBlock = 1;

    uint32_t register_word(uint16_t device, uint16_t reg) const {
        return kI2cRegisters + uint32_t{device} * 0x10000 + reg;
    }
    // Where the next block of `device` goes: `base` plus what the transfer moved so far.
    uint16_t position(uint16_t device, uint16_t base, bool starts) {
        if (starts) memory_.poke(kI2cCursors + device, 0);
        return static_cast<uint16_t>(base + memory_.peek(kI2cCursors + device));
    }
    void advance(uint16_t device, uint16_t count) {
        memory_.poke(kI2cCursors + device, static_cast<uint16_t>(memory_.peek(kI2cCursors + device) + count));
    }
    void store(uint16_t device, uint16_t reg, std::span<const uint16_t> data) {
        for (size_t i = 0; i < data.size(); ++i) {
            memory_.write(register_word(device, static_cast<uint16_t>(reg + i)), data[i] & 0xFF);
        }
    }
    std::vector<uint16_t> fetch(uint16_t device, uint16_t reg, uint16_t count) {
        std::vector<uint16_t> reply{0};
        for (uint16_t i = 0; i < count; ++i) {
            reply.push_back(memory_.read(register_word(device, static_cast<uint16_t>(reg + i))) & 0xFF);
        }
        return reply;
    }

    // code, register, device, n, then n data words
    std::vector<uint16_t> write(std::span<const uint16_t> list, bool starts) {
        if (list.size() < 4 || list.size() - 4 < list[3]) return {kListTooShort};
        const uint16_t device = list[2] & 0xFF;
        store(device, position(device, list[1] & 0xFF, starts), list.subspan(4, list[3]));
        advance(device, list[3]);
        return {0};
    }
    // code, register, device, n (and a parameter)
    std::vector<uint16_t> read(std::span<const uint16_t> list, bool starts) {
        if (list.size() < 4) return {kListTooShort};
        const uint16_t device = list[2] & 0xFF;
        std::vector<uint16_t> reply = fetch(device, position(device, list[1] & 0xFF, starts), list[3]);
        advance(device, list[3]);
        return reply;
    }
    // 17, address, device, n, parameter, phase, then n data words
    std::vector<uint16_t> write_at_address(std::span<const uint16_t> list) {
        if (list.size() < 6 || list.size() - 6 < list[3]) return {kListTooShort};
        store(list[2] & 0xFF, list[1], list.subspan(6, list[3]));
        return {0};
    }
    // 16, address, device, n, phase
    std::vector<uint16_t> read_at_address(std::span<const uint16_t> list) {
        if (list.size() < 5) return {kListTooShort};
        const uint16_t device = list[2] & 0xFF;
        const bool starts = list[4] == kSingleBlock || list[4] == kFirstBlock;
        std::vector<uint16_t> reply = fetch(device, position(device, list[1], starts), list[3]);
        advance(device, list[3]);
        return reply;
    }

    DeviceMemory& memory_;
};

bool is_read(uint16_t operation) {
    return operation == 5 || operation == 6 || (operation >= 10 && operation <= 16);
}

// The status the fault knobs give this list, counting the lists down to it.
std::optional<uint16_t> forced_status(Device& device) {
    FaultKnobs knobs = device.faults().get();
    if (!knobs.i2c_fail_after) return std::nullopt;
    if (*knobs.i2c_fail_after == 0) return knobs.i2c_fail_status;
    --*knobs.i2c_fail_after;
    device.faults().set(knobs);
    return std::nullopt;
}

// A failed list's answer: the status, and for reads as many words as asked.
std::vector<uint16_t> failed_answer(std::span<const uint16_t> list, uint16_t status) {
    std::vector<uint16_t> reply{status};
    if (list.size() >= 4 && is_read(list[0])) reply.resize(size_t{list[3]} + 1, 0);
    return reply;
}

}  // namespace

std::vector<uint16_t> run_i2c_list(Device& device, std::span<const uint16_t> list) {
    if (list.empty()) return {kUnknownOperation};
    if (const std::optional<uint16_t> status = forced_status(device)) return failed_answer(list, *status);
    return I2cBus(device.memory()).run(list);
}

}  // namespace kvt::devsim::memory
