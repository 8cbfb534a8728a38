/*
 * Answers a connect-parameters request: every output is checked before anything is written, then
 * all are emptied so that a failure leaves empty texts and *filled at 0, and the address, port and
 * attach text are copied and *filled set only after the attach answer and the peer address both
 * succeed.
 */
#include "streaming/connect_parameters.h"

#include <kltcp20.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "commands/text_exchange.h"
#include "streaming/streaming_commands.h"

namespace kltcp {
namespace {

constexpr std::uint32_t AttachValue = 1;
constexpr std::size_t AddressTextBytes = 16;

std::int32_t checkRequired(const TextOut& out, std::uint32_t minimum) {
    if (out.text == nullptr) return KLTCP_ERR_NULLARG;
    return out.size < minimum ? KLTCP_ERR_RANGE : KLTCP_OK;
}

std::int32_t checkOuts(const ConnectParameterOuts& outs) {
    for (const auto& [out, minimum] :
         {std::pair{outs.address, KLTCP_CONNECT_ADDRESS_MIN}, std::pair{outs.port, KLTCP_CONNECT_PORT_MIN},
          std::pair{outs.attachText, KLTCP_CONNECT_ATTACH_TEXT_MIN}}) {
        if (const std::int32_t status = checkRequired(out, minimum); status != KLTCP_OK) return status;
    }
    // The optional buffer is given whole or not at all: a text with size 0 is a range error, a
    // size without a text a null-argument error.
    if (outs.extra.text != nullptr && outs.extra.size == 0) return KLTCP_ERR_RANGE;
    if (outs.extra.text == nullptr && outs.extra.size != 0) return KLTCP_ERR_NULLARG;
    return outs.filled == nullptr ? KLTCP_ERR_NULLARG : KLTCP_OK;
}

// `text` cut to the buffer, with a terminating zero.
void copyText(const TextOut& out, std::string_view text) {
    if (out.text == nullptr || out.size == 0) return;
    // One byte is kept for the terminator: a 16-byte buffer takes at most 15 characters.
    const std::size_t length = std::min<std::size_t>(text.size(), out.size - 1);
    if (length != 0) std::memcpy(out.text, text.data(), length);
    out.text[length] = '\0';
}

void emptyAll(const ConnectParameterOuts& outs) {
    for (const TextOut& out : {outs.address, outs.port, outs.attachText, outs.extra}) copyText(out, {});
    *outs.filled = 0;
}

}  // namespace

std::int32_t getConnectParameters(CommandLink& link, const PeerAddressText& peerAddress,
                                  const ConnectParameterOuts& outs) {
    if (const std::int32_t status = checkOuts(outs); status != KLTCP_OK) return status;
    emptyAll(outs);

    KLTCP_ATTACH_ANSWER attach{};
    if (const std::int32_t status = getAttachId(link, attach, AttachValue, nullptr); status != KLTCP_OK)
        return status;
    // A transfer that worked can still carry the device's own failure, which is returned as it is.
    if (attach.result != KLTCP_OK) return attach.result;

    std::array<char, AddressTextBytes> address{};
    if (const std::int32_t status = peerAddress(address.data()); status != KLTCP_OK) return status;

    std::array<char, 11> port{};  // the digits of a u32
    // Port 1200 prints as the four characters 1200; printed.ptr marks their end, as to_chars
    // writes no terminator.
    const auto printed = std::to_chars(port.data(), port.data() + port.size(), attach.port);
    // The address may fill all 16 bytes without a terminator, so its length is bounded by the
    // array.
    copyText(outs.address, {address.data(), strnlen(address.data(), address.size())});
    copyText(outs.port, {port.data(), static_cast<std::size_t>(printed.ptr - port.data())});
    copyText(outs.attachText, receivedText(attach.text, attach.textLength));
    copyText(outs.extra, {});
    *outs.filled = ConnectParametersFilled;
    return KLTCP_OK;
}

}  // namespace kltcp
