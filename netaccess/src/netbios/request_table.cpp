// The request table of the NetBIOS session: each request code with the
// export's arguments as they were passed, and the small requests whose reply
// is one word or a fixed record.
#include <kltcp20.h>
#include <kltcp20_device_words.h>
#include <netvan20_codes.h>

#include <array>
#include <cstring>

#include "netbios/request_frame.h"
#include "netbios/session_requests.h"

namespace netvan::nb {

namespace {

// The reply is a 2-byte status word followed by 36 and 30 bytes: 2 + 36 + 30 = 68.
constexpr std::uint16_t kFifoReplyBytes = 68;
constexpr std::size_t kFifoFirstBytes = 36;
constexpr std::size_t kFifoSecondBytes = 30;
constexpr std::uint16_t kRackNameBytes = 16;
constexpr std::uint16_t kLongNameBytes = 32;
constexpr std::size_t kIdentificationFields = 8;
constexpr std::uint32_t kValidityWaitMs = 5000;

// Pointer types are reinterpreted from the stored argument. Other types use static_cast, which
// keeps only the low bits for a narrower integer.
template <class T>
T arg(const NetbiosRequest& request, std::size_t index) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(request.args[index]);
    } else {
        return static_cast<T>(request.args[index]);
    }
}

// A request answered by one 16-bit word; `attempts` receives while it times out.
std::uint8_t wordRequest(const NcbPrimitives& p, std::uint8_t session, const RequestFrame& frame, const void* data,
                         std::uint16_t dataBytes, std::uint16_t& word, int attempts = kReplyAttempts) {
    // On failure `word` is left as the caller set it.
    std::uint8_t bytes[2] = {};
    const std::uint8_t code = exchange(p, session, frame, data, dataBytes, bytes, sizeof bytes, attempts);
    if (code == 0) word = wordAt(bytes);
    return code;
}

// A text copied into a field of `size` bytes, never read past its NUL.
template <std::size_t N>
std::array<std::uint8_t, N> textField(const char* text) {
    std::array<std::uint8_t, N> field{};
    // Copying stops at N bytes or the NUL. A null text gives all zeros, and a text of N or more
    // bytes fills the field with no terminator.
    for (std::size_t i = 0; text != nullptr && i < N && text[i] != '\0'; ++i) {
        field[i] = static_cast<std::uint8_t>(text[i]);
    }
    return field;
}

// A NetBIOS error is returned as is. Otherwise the device word is sign-extended and negated:
// 0xFFFE becomes -2 and returns 2, and 3 returns -3.
std::int32_t negated(std::uint8_t code, std::uint16_t word) {
    return code != 0 ? code : -static_cast<std::int32_t>(static_cast<std::int16_t>(word));
}

std::int32_t readValue(const NcbPrimitives& p, std::uint8_t session, std::uint32_t address, std::uint16_t* value) {
    if (value == nullptr) return ETHER_ERR_NULLARG;
    // Request 0x01 with a count of 1; the 2-byte reply goes straight into *value.
    return exchange(p, session, addressed(0x01, address, 1), nullptr, 0, value, sizeof *value);
}

std::int32_t fifoHeader(const NcbPrimitives& p, std::uint8_t session, const NetbiosRequest& request) {
    auto* first = arg<std::uint8_t*>(request, 1);
    auto* second = arg<std::uint8_t*>(request, 2);
    // Both destinations are checked before anything is sent, so a null argument costs no exchange.
    if (first == nullptr || second == nullptr) return ETHER_ERR_NULLARG;
    std::array<std::uint8_t, kFifoReplyBytes> reply{};
    // Argument 0 is the address and argument 3 the count in parameter3.
    const auto frame = addressed(0x11, arg<std::uint32_t>(request, 0), arg<std::uint16_t>(request, 3));
    if (const std::uint8_t code = exchange(p, session, frame, nullptr, 0, reply.data(), kFifoReplyBytes); code != 0) {
        return code;
    }
    std::memcpy(first, reply.data() + 2, kFifoFirstBytes);
    std::memcpy(second, reply.data() + 2 + kFifoFirstBytes, kFifoSecondBytes);
    // The device status is the sign-extended word at offset 0, which is not copied to either
    // destination.
    return static_cast<std::int16_t>(wordAt(reply.data()));
}

std::int32_t setReboot(const NcbPrimitives& p, std::uint8_t session) {
    std::uint16_t word = 0;
    // Only one attempt is made; a timeout becomes ETHER_ERR_ARG, and success needs the reply to
    // equal KLTCP_MARKER_WORD.
    const std::uint8_t code = wordRequest(p, session, RequestFrame{0x14}, nullptr, 0, word, 1);
    if (code == kTimedOut) return ETHER_ERR_ARG;
    if (code != 0) return code;
    return word == KLTCP_MARKER_WORD ? 0 : ETHER_ERR_ARG;
}

std::int32_t getTriggerConfig(const NcbPrimitives& p, std::uint8_t session, std::uint16_t* words,
                              std::uint16_t count) {
    // A count of zero returns before the null check, so a null buffer with count 0 succeeds.
    if (count == 0) return 0;
    if (words == nullptr) return ETHER_ERR_NULLARG;
    // The cap keeps the byte count within 16 bits: 0x7FFF × 2 = 0xFFFE.
    if (count > 0x7FFF) return ETHER_ERR_RANGE;
    // The whole reply of count × 2 bytes is received in a single attempt.
    return exchange(p, session, RequestFrame{0x0E}, nullptr, 0, words, static_cast<std::uint16_t>(count * 2), 1);
}

std::int32_t setTriggerConfig(const NcbPrimitives& p, std::uint8_t session, std::uint32_t count,
                              const std::uint16_t* words) {
    if (count == 0) return 0;
    if (words == nullptr) return ETHER_ERR_NULLARG;
    if (count > 0x7FFF) return ETHER_ERR_RANGE;
    // The word count goes in parameter3, and the data follows in a chained send with no reply
    // awaited.
    const auto frame = RequestFrame{0x0F, 0, 0, static_cast<std::uint16_t>(count)};
    return sendFrame(p, session, frame, words, static_cast<std::uint16_t>(count * 2));
}

// The answer word is awaited 5000 ms; without it the receive is cancelled and
// the device is taken to accept.
std::int32_t updateValidity(const NcbPrimitives& p, std::uint8_t session, const std::int32_t* identification) {
    if (identification == nullptr) return ETHER_ERR_NULLARG;
    std::array<std::uint16_t, kIdentificationFields> words{};
    // `identification` must hold 8 values, and only the low 16 bits of each are sent: 0x12345678
    // becomes 0x5678.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(identification[i] & 0xFFFF);
    if (const std::uint8_t sent = sendFrame(p, session, RequestFrame{0x28}, words.data(), sizeof words); sent != 0) {
        return sent;
    }
    std::uint8_t answer[2] = {};
    NCB ncb{};
    ncb.ncb_command = NCBRECV;
    // The receive is built by hand so that it can be bounded by its own 5000 ms wait and
    // cancelled.
    ncb.ncb_lana_num = currentAdapter();
    ncb.ncb_lsn = session;
    ncb.ncb_buffer = answer;
    ncb.ncb_length = sizeof answer;
    if (const std::uint8_t started = p.start(ncb); started != 0) return started;
    std::uint8_t code = NcbPrimitives::waitFor(ncb, kValidityWaitMs);
    // Still pending after the wait: the receive is cancelled, and the result is 0.
    if (code == NRC_PENDING) {
        p.cancel(ncb);
        // The block lives on this stack: it must be finished before return.
        NcbPrimitives::waitFor(ncb, kPendingWaitMs);
        return 0;
    }
    if (code != 0) return code;
    // After completion ncb_length holds the bytes received, and fewer than 2 means incomplete.
    if (ncb.ncb_length < sizeof answer) return kIncomplete;
    // The device's answer word is returned sign-extended.
    return static_cast<std::int16_t>(wordAt(answer));
}

}  // namespace

// Unknown codes return ETHER_ERR_ARG. For most requests argument 0 is a word address and arguments
// 1 and 2 are a buffer and a count.
std::int32_t runSessionRequest(const NcbPrimitives& p, const NetbiosRequest& request) {
    const std::uint8_t s = request.session;
    // args[0] is read only in the cases that use it as an address; cases 0x1A, 0x1C, 0x08, 0x27,
    // 0x0E and 0x0F treat it differently.
    const auto address = [&] { return arg<std::uint32_t>(request, 0); };
    // This is shared by the cases whose reply is a single word.
    std::uint16_t word = 0;
    switch (request.code) {
        case 0x01: return readValue(p, s, address(), arg<std::uint16_t*>(request, 1));
        case 0x02: {
            const auto value = arg<std::uint16_t>(request, 1);
            // The value is copied to a local so that its 2 bytes can go as chained data; no reply
            // is awaited.
            return sendFrame(p, s, addressed(0x02, address(), 1), &value, sizeof value);
        }
        case 0x03: return readBlock(p, s, address(), arg<std::uint16_t*>(request, 1), arg<std::uint32_t>(request, 2));
        case 0x04:
            return writeBlock(p, s, address(), arg<const std::uint16_t*>(request, 1), arg<std::uint32_t>(request, 2));
        case 0x17:
            return writeGlobalFlash(p, s, address(), arg<const std::uint16_t*>(request, 1),
                                    arg<std::uint32_t>(request, 2));
        case 0x22:
        // Both codes run readDWordBlock with the same arguments.
        case 0x24:
            return readDWordBlock(p, s, address(), arg<std::uint32_t*>(request, 1), arg<std::uint32_t>(request, 2));
        case 0x1B:
            return readArbiterBlock(p, s, address(), arg<std::uint8_t*>(request, 1), arg<std::uint32_t>(request, 2));
        case 0x10:
            return writeArbiterBlock(p, s, address(), arg<const std::uint8_t*>(request, 1),
                                     arg<std::uint32_t>(request, 2));
        case 0x11: return fifoHeader(p, s, request);
        case 0x1A:
            return getHdCluster(p, s, arg<std::uint32_t*>(request, 0), arg<std::uint32_t*>(request, 1),
                                arg<std::uint8_t*>(request, 2));
        case 0x1C: {
            const auto name = textField<kRackNameBytes>(arg<const char*>(request, 0));
            const std::uint8_t code =
                wordRequest(p, s, RequestFrame{0x1C, 0, 0, kRackNameBytes}, name.data(), kRackNameBytes, word, 1);
            return negated(code, word);
        }
        case 0x1D:
        case 0x20:
        case 0x21: {
            // The frame carries request.code itself, so each of the three codes is sent as its own
            // request.
            const std::uint8_t code = wordRequest(p, s, RequestFrame{request.code}, nullptr, 0, word, 1);
            return negated(code, word);
        }
        case 0x08: {
            const auto name = textField<kLongNameBytes>(arg<const char*>(request, 0));
            std::array<std::uint8_t, kLongNameBytes> reply{};
            // The 32-byte reply is received into a local and discarded; the caller gets only the
            // return code.
            return exchange(p, s, RequestFrame{0x08, 0, 0, kLongNameBytes}, name.data(), kLongNameBytes, reply.data(),
                            kLongNameBytes);
        }
        case 0x27: return execPaiCommand(p, s, arg<const void*>(request, 0), arg<void*>(request, 1));
        case 0x14: return setReboot(p, s);
        case 0x15:
            // Arguments 0 and 1 become parameters 1 and 2, and no reply is awaited.
            return sendFrame(p, s, RequestFrame{0x15, arg<std::uint16_t>(request, 0), arg<std::uint16_t>(request, 1)});
        case 0x16: {
            auto* status = arg<std::uint16_t*>(request, 1);
            // `status` is checked before sending and written only on success, after up to
            // kReplyAttempts receives.
            if (status == nullptr) return ETHER_ERR_NULLARG;
            const std::uint8_t code =
                wordRequest(p, s, RequestFrame{0x16, 0, 0, arg<std::uint16_t>(request, 0)}, nullptr, 0, word);
            if (code == 0) *status = word;
            return code;
        }
        // Argument order differs here: 0x0F takes the count first and the words second, while 0x0E
        // takes the buffer first.
        case 0x0F: return setTriggerConfig(p, s, arg<std::uint32_t>(request, 0), arg<const std::uint16_t*>(request, 1));
        case 0x0E: return getTriggerConfig(p, s, arg<std::uint16_t*>(request, 0), arg<std::uint16_t>(request, 1));
        case 0x28: return updateValidity(p, s, arg<const std::int32_t*>(request, 0));
        case 0x09: return flashRead(p, s, address(), arg<std::uint16_t*>(request, 1), arg<std::uint32_t>(request, 2));
        case 0x0A:
            return writeFlash(p, s, address(), arg<const std::uint16_t*>(request, 1), arg<std::uint32_t>(request, 2));
        case 0x0B: return sectorErase(p, s, address());
        case 0x0C: return flashDetekt(p, s);
        case 0x0D: {
            const auto count = arg<std::uint32_t>(request, 2);
            const auto* words = arg<const std::uint16_t*>(request, 3);
            // Only arguments 2 and 3 are used, with the same zero-count, null and 0x7FFF guards as
            // the trigger configuration requests.
            if (count == 0) return 0;
            if (words == nullptr) return ETHER_ERR_NULLARG;
            if (count > 0x7FFF) return ETHER_ERR_RANGE;
            return sendFrame(p, s, RequestFrame{0x0D, 0, 0, static_cast<std::uint16_t>(count)}, words,
                             static_cast<std::uint16_t>(count * 2));
        }
        default: return ETHER_ERR_ARG;
    }
}

}  // namespace netvan::nb
