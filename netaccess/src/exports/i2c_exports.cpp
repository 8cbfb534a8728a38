// Exports: the devices on the instrument's I2C bus.
#include <netvan20.h>

#include <cstdint>
#include <vector>

#include "frame/export_guard.h"
#include "i2c/i2c_transfer.h"

using netvan::i2c::Block;
using netvan::i2c::kPhaseWords;
using netvan::i2c::PositionCodes;

namespace {

// First word of each single-word command, and of the two transfers that carry a register address.
enum Operation : std::uint16_t { Reset = 1, IsBusy = 2, IsValidAddress = 3, ReadAtAddress = 16, WriteAtAddress = 17 };

// Each set holds four head codes. PositionCodes::of picks one per block from the block's position
// in the transfer, so the write, communication-write, read and communication-read heads differ
// only in these codes.
constexpr PositionCodes kWriteCodes{18, 19, 20, 21};
constexpr PositionCodes kWriteCommunicationCodes{4, 7, 8, 9};
constexpr PositionCodes kReadCodes{6, 13, 14, 15};
constexpr PositionCodes kReadCommunicationCodes{5, 10, 11, 12};

// Keeps the low 8 bits. For example, 0x1A5 becomes 0xA5, and -1 becomes 0xFF.
std::uint16_t lowByte(std::int32_t value) { return static_cast<std::uint16_t>(value & 0xFF); }
// Takes a 64-bit value so that sums like B + offset are formed without int32 overflow before the
// low 16 bits are cut. For example, 0x12345 becomes 0x2345.
std::uint16_t lowWord(std::int64_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

// code, B, A (low 8 bits each), n: the head of the plain writes and reads.
netvan::i2c::HeadBuilder plainHead(const PositionCodes& codes, std::int32_t a, std::int32_t b) {
    // Captures codes, a and b by value, so the builder stays valid after plainHead returns. The
    // list is replaced, not appended to, on each block, and b comes before a in it.
    return [codes, a, b](const Block& block, std::vector<std::uint16_t>& list) {
        list = {codes.of(block.position), lowByte(b), lowByte(a), lowWord(block.length)};
    };
}

}  // namespace

extern "C" NETVAN20_API int32_t Ether_I2CReset(int32_t session, int32_t a) {
    return netvan::guarded([&] { return netvan::i2c::runSingleWordCommand(session, {Reset, lowByte(a)}); });
}

// The only single-word command here that carries a second argument, cut to 16 bits.
extern "C" NETVAN20_API int32_t Ether_I2CIsC51Busy(int32_t session, int32_t a, int32_t b) {
    return netvan::guarded(
        [&] { return netvan::i2c::runSingleWordCommand(session, {IsBusy, lowByte(a), lowWord(b)}); });
}

extern "C" NETVAN20_API int32_t Ether_I2CIsValidAddress(int32_t session, int32_t a) {
    return netvan::guarded([&] { return netvan::i2c::runSingleWordCommand(session, {IsValidAddress, lowByte(a)}); });
}

extern "C" NETVAN20_API int32_t Ether_I2CWrite(int32_t session, int32_t a, int32_t b, const uint8_t* data,
                                               uint32_t count) {
    // The head builder runs for each Block that writeTransfer hands it, with that block's position
    // and length.
    return netvan::guarded(
        [&] { return netvan::i2c::writeTransfer(session, data, count, plainHead(kWriteCodes, a, b)); });
}

extern "C" NETVAN20_API int32_t Ether_I2CWriteCommunication(int32_t session, int32_t a, int32_t b,
                                                            const uint8_t* data, uint32_t count) {
    return netvan::guarded(
        [&] { return netvan::i2c::writeTransfer(session, data, count, plainHead(kWriteCommunicationCodes, a, b)); });
}

extern "C" NETVAN20_API int32_t Ether_I2CRead(int32_t session, int32_t a, int32_t b, uint8_t* buffer,
                                              uint32_t count) {
    return netvan::guarded(
        [&] { return netvan::i2c::readTransfer(session, buffer, count, plainHead(kReadCodes, a, b)); });
}

extern "C" NETVAN20_API int32_t Ether_I2CReadCommunication(int32_t session, int32_t a, int32_t b, uint8_t* buffer,
                                                           uint32_t count, int32_t c) {
    return netvan::guarded([&] {
        // Captured by reference below: plain lives until readTransfer returns, and the builder is
        // used only during that call.
        const auto plain = plainHead(kReadCommunicationCodes, a, b);
        return netvan::i2c::readTransfer(session, buffer, count,
                                         [&plain, c](const Block& block, std::vector<std::uint16_t>& list) {
                                             plain(block, list);
                                             // Adds c as a fifth word after the four-word plain
                                             // head.
                                             list.push_back(lowWord(c));
                                         });
    });
}

extern "C" NETVAN20_API int32_t Ether_I2CWriteUAdrBlock(int32_t session, int32_t a, int32_t b, int32_t c,
                                                        const uint8_t* data, uint32_t count) {
    return netvan::guarded([&] {
        // The register address moves on with the data: B, B + 720, ...
        return netvan::i2c::writeTransfer(
            session, data, count, [a, b, c](const Block& block, std::vector<std::uint16_t>& list) {
                // Register address word: the low 16 bits of b + block.offset, which wraps. For
                // example, b = 0xFFF0 with offset 0x20 gives 0x0010. The last word is the block's
                // phase from kPhaseWords.
                list = {WriteAtAddress, lowWord(std::int64_t{b} + block.offset), lowByte(a), lowWord(block.length),
                        lowWord(c), kPhaseWords.of(block.position)};
            });
    });
}

extern "C" NETVAN20_API int32_t Ether_I2CReadUAdrBlock(int32_t session, int32_t a, int32_t b, uint8_t* buffer,
                                                       uint32_t count) {
    return netvan::guarded([&] {
        // Every block names B: the device keeps the position of the transfer.
        return netvan::i2c::readTransfer(
            session, buffer, count, [a, b](const Block& block, std::vector<std::uint16_t>& list) {
                // Unlike the address-carrying write, no offset is added and there is no c word.
                list = {ReadAtAddress, lowWord(b), lowByte(a), lowWord(block.length), kPhaseWords.of(block.position)};
            });
    });
}
