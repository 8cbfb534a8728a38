/*
 * Runs I2C transfers one block at a time. blockAt picks the block, the caller's HeadBuilder writes
 * the list's head, and the data or answer space is added. One send plus one receive finishes the
 * block before the next one starts. Any primitive failure or non-zero device status stops the
 * loop, and earlier blocks stay done.
 */
#include "i2c/i2c_transfer.h"

#include <netvan20.h>

#include "i2c/i2c_link.h"

namespace netvan::i2c {
namespace {

// 0xFFFF becomes -1.
std::int32_t signedWord(std::uint16_t word) { return static_cast<std::int16_t>(word); }

// Sends one list and receives `answer`; 0 or the failing primitive's code.
std::int32_t exchange(std::int32_t session, const std::vector<std::uint16_t>& list,
                      std::vector<std::uint16_t>& answer) {
    const std::int32_t sent = sendList(session, list);
    if (sent != 0) return sent;
    return receiveAnswer(session, answer);
}

}  // namespace

std::int32_t runSingleWordCommand(std::int32_t session, std::vector<std::uint16_t> list) {
    std::vector<std::uint16_t> answer(1, 0);
    const std::int32_t result = exchange(session, list, answer);
    return result != 0 ? result : signedWord(answer[0]);
}

std::int32_t writeTransfer(std::int32_t session, const std::uint8_t* data, std::uint32_t count,
                           const HeadBuilder& head) {
    // A null pointer passes only with zero bytes; the do-while then still sends the single empty
    // block, with head words only.
    if (data == nullptr && count != 0) return ETHER_ERR_NULLARG;
    std::uint32_t done = 0;
    std::int32_t result = 0;
    do {
        const Block block = blockAt(done, count, Direction::Write);
        std::vector<std::uint16_t> list;
        head(block, list);
        // Each data byte goes out as one list word.
        for (std::uint32_t index = 0; index < block.length; ++index) list.push_back(data[block.offset + index]);
        result = runSingleWordCommand(session, std::move(list));
        if (result != 0) return result;
        done += block.length;
    } while (done < count);
    return result;
}

std::int32_t readTransfer(std::int32_t session, std::uint8_t* buffer, std::uint32_t count, const HeadBuilder& head) {
    if (buffer == nullptr && count != 0) return ETHER_ERR_NULLARG;
    std::uint32_t done = 0;
    do {
        const Block block = blockAt(done, count, Direction::Read);
        std::vector<std::uint16_t> list;
        head(block, list);
        // One status word, then one word per byte of the block.
        std::vector<std::uint16_t> answer(block.length + 1, 0);
        const std::int32_t result = exchange(session, list, answer);
        if (result != 0) return result;
        // A non-zero status ends the read; bytes from earlier blocks are already in `buffer`.
        if (answer[0] != 0) return signedWord(answer[0]);
        for (std::uint32_t index = 0; index < block.length; ++index) {
            buffer[block.offset + index] = static_cast<std::uint8_t>(answer[index + 1] & 0xFF);
        }
        done += block.length;
    } while (done < count);
    return 0;
}

}  // namespace netvan::i2c
