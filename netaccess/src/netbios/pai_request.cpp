// The PAI command over the session (request 0x27): the device's packed record
// is sent, the answer (status and number of output words) is awaited for the
// command's quit time plus 1500 ms, and the output words are read back.
#include <netvan20.h>

#include <array>
#include <chrono>
#include <cstring>

#include "netbios/reply_parsers.h"
#include "netbios/request_frame.h"
#include "netbios/session_requests.h"

namespace netvan::nb {

namespace {

constexpr std::uint16_t kPaiRequest = 0x27;
// This is 2 bytes of wCommand plus seven 4-byte fields (2 + 7 × 4 = 30), matching the puts in
// wireRecord.
constexpr std::size_t kWireRecordBytes = 30;
// Added to the command's own quit time: a dwQuitTimeout of 2000 gives an answer window of 3500 ms.
constexpr std::uint32_t kAnswerGraceMs = 1500;
constexpr std::uint32_t kVersionWordAddress = 496;
constexpr std::uint16_t kVersionWithAnswerWait = 0x47DC;
// Returned when the device has more output words than the caller's buffer holds.
constexpr std::int32_t kCut = -5;
// Returned on an answer timeout when the device's version word is at least kVersionWithAnswerWait.
constexpr std::int32_t kLateAnswer = 5;

// The device's 30-byte layout: wCommand, then the pointers as their low 32
// bits and the 32-bit fields, little-endian.
std::array<std::uint8_t, kWireRecordBytes> wireRecord(const KLTCP_PAI_COMMAND& record) {
    // Value-initialised, so every byte starts at zero before the puts fill all 30.
    std::array<std::uint8_t, kWireRecordBytes> bytes{};
    std::size_t at = 0;
    // Writes the low `size` bytes of `value` least significant first and advances `at`; wCommand
    // 0x0102 becomes 02 01.
    const auto put = [&](std::uint32_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const auto low32 = [](const void* pointer) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
    };
    put(record.wCommand, 2);
    put(low32(record.hpwInpData), 4);
    put(record.dwInpDataLength, 4);
    put(record.dwInpGRAMAddr, 4);
    put(low32(record.hpwOutData), 4);
    put(record.dwOutDataLength, 4);
    put(record.dwOutGRAMAddr, 4);
    put(record.dwQuitTimeout, 4);
    return bytes;
}

}  // namespace

std::int32_t execPaiCommand(const NcbPrimitives& p, std::uint8_t session, const void* packed, void* command) {
    if (packed == nullptr || command == nullptr) return ETHER_ERR_NULLARG;
    KLTCP_PAI_COMMAND record;
    // `packed` is copied into a typed local, and its fields are read from that copy.
    std::memcpy(&record, packed, sizeof record);
    // The caller's dwOutDataLength is read as the buffer's capacity in words and then overwritten
    // with the number of words read.
    auto& caller = *static_cast<ETHER_PAI_COMMAND*>(command);
    const auto bytes = wireRecord(record);
    if (const std::uint8_t sent = sendFrame(p, session, RequestFrame{kPaiRequest}, bytes.data(), bytes.size());
        sent != 0) {
        return sent;
    }
    std::array<std::uint8_t, kPaiAnswerBytes> answer{};
    // The answer window is measured from after the send, so sending time does not count against
    // it.
    const auto first = std::chrono::steady_clock::now();
    const auto allowed = std::chrono::milliseconds(std::uint64_t{record.dwQuitTimeout} + kAnswerGraceMs);
    std::uint8_t code = kTimedOut;
    // Each receiveWhole makes one attempt. The loop repeats while the answer times out and stops
    // once the elapsed time reaches `allowed`.
    while (code == kTimedOut) {
        code = receiveWhole(p, session, answer.data(), answer.size(), 1);
        if (code == kTimedOut && std::chrono::steady_clock::now() - first >= allowed) break;
    }
    if (code == kTimedOut) {
        std::uint16_t version = 0;
        // On timeout, one flash word at address 496 decides the result, and a failed flash read is
        // returned as is.
        if (const std::int32_t read = flashRead(p, session, kVersionWordAddress, &version, 1); read != 0) return read;
        return version < kVersionWithAnswerWait ? ETHER_ERR_ARG : kLateAnswer;
    }
    if (code != 0) return code;
    const PaiAnswer parsed = parsePaiAnswer(answer);
    // With no output words nothing is read back, and the caller learns the count of zero.
    if (parsed.outputWords == 0) {
        caller.dwOutDataLength = 0;
        return parsed.status;
    }
    std::int32_t status = parsed.status;
    std::uint32_t words = parsed.outputWords;
    // A device reporting 100 words into a caller buffer of 64 gives a read of 64 words and a
    // result of -5.
    if (words > caller.dwOutDataLength) {
        words = caller.dwOutDataLength;
        status = kCut;
    }
    const std::int32_t read = readBlock(p, session, caller.dwOutGRAMAddr, caller.hpwOutData, words);
    caller.dwOutDataLength = words;
    // The length is written even when the read fails, and a read error takes precedence over the
    // device status.
    return read != 0 ? read : status;
}

}  // namespace netvan::nb
