/*
 * Writes a staging image into the device's staging memory, sends the 12-byte program command with
 * the staging address, mode 2 and the image's word count, then reads the device's one answer word.
 * The first step that fails ends the attempt with its own code; otherwise the result is the
 * answer, sign-extended. programStagedImage repeats the whole write-and-command sequence once when
 * that result is the repeat request.
 */
#include "firmware/staged_program.h"

#include <netvan20.h>

#include <array>

namespace netvan::firmware {
namespace {

constexpr std::uint16_t kProgramCommand = 0x0029;
constexpr std::uint16_t kProgramMode = 2;
constexpr std::int32_t kRepeatRequested = ETHER_ERR_VERIFY;

// Writes the low byte first: 0x0029 over 2 bytes gives 0x29, 0x00.
void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) at[index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// u16 command, u32 staging address, u16 mode, u32 length in words.
std::array<std::uint8_t, 12> programCommand(std::uint32_t lengthWords) {
    std::array<std::uint8_t, 12> message{};
    putLittleEndian(message.data(), kProgramCommand, 2);
    putLittleEndian(message.data() + 2, kStagingAddress, 4);
    putLittleEndian(message.data() + 6, kProgramMode, 2);
    putLittleEndian(message.data() + 8, lengthWords, 4);
    return message;
}

std::int32_t writeAndProgram(std::int32_t session, const StagingImage& image) {
    const std::int32_t written = Ether_WriteBlock(session, kStagingAddress, image.words.data(), image.lengthWords);
    if (written != 0) return written;
    const auto message = programCommand(image.lengthWords);
    const std::int32_t sent = Ether_SendCommand(session, message.data(), static_cast<std::uint32_t>(message.size()));
    if (sent != 0) return sent;
    std::uint16_t answer = 0;
    const std::int32_t received = Ether_ReceiveCmdAnswer(session, &answer);
    if (received != 0) return received;
    return static_cast<std::int16_t>(answer);
}

}  // namespace

std::int32_t programStagedImage(std::int32_t session, const StagingImage& image) {
    const std::int32_t result = writeAndProgram(session, image);
    // There is only one repeat: the second attempt's result is returned as it is, even if it asks
    // again.
    return result == kRepeatRequested ? writeAndProgram(session, image) : result;
}

}  // namespace netvan::firmware
