/*
 * Sends a command list and receives answer words for one session. It uses the device link when
 * TCP/IP is selected and the NetBIOS transport otherwise, and word counts go over as 16 bits.
 */
#include "i2c/i2c_link.h"

#include <kltcp20.h>

#include "frame/dispatch.h"

namespace netvan::i2c {
namespace {

constexpr std::uint16_t kI2cRequest = 0x0D;
// Returned for a NetBIOS answer shorter than the words asked for, even though the receive itself
// succeeded.
constexpr std::int32_t kNetbiosMessageIncomplete = 6;
constexpr int kReceiveTries = 10;

}  // namespace

std::int32_t sendList(std::int32_t session, std::span<const std::uint16_t> words) {
    if (words.empty()) return 0;
    const auto count = static_cast<std::uint16_t>(words.size());
    if (tcpIpSelected()) return KLTCP_I2CWriteCommand(connectionOf(session), words.data(), count);
    // Parameters 1 and 2 are 0, parameter 3 the count, then the words.
    return netbios().request(netbiosRequest(kI2cRequest, session, 0, 0, count, words.data()));
}

std::int32_t receiveAnswer(std::int32_t session, std::span<std::uint16_t> words) {
    if (words.empty()) return 0;
    const auto count = static_cast<std::uint16_t>(words.size());
    if (tcpIpSelected()) return KLTCP_I2CReceiveBlock(connectionOf(session), words.data(), count);
    std::uint32_t received = 0;
    // The NetBIOS session is the low byte of the session value. The byte size of `words` bounds
    // the receive, which gets up to kReceiveTries tries.
    const std::int32_t result = netbios().receive(static_cast<std::uint8_t>(session & 0xFF), words.data(),
                                                  static_cast<std::uint32_t>(words.size_bytes()), received,
                                                  kReceiveTries);
    // A shorter answer leaves words the device did not send.
    return result == 0 && received < words.size_bytes() ? kNetbiosMessageIncomplete : result;
}

}  // namespace netvan::i2c
