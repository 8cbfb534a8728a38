/*
 * Builds the two configuration requests the device does not answer and sends each on the link.
 */
#include "channels/configuration_writes.h"

#include "commands/command_io.h"

namespace kltcp {

std::int32_t setTriggerConfig(CommandLink& link, std::span<const std::uint16_t> words) {
    const auto count = static_cast<std::uint32_t>(words.size());
    // The words count toward the header length, so three words give a header length of 8 + 6 = 14
    // and a data length of 3.
    RequestBuilder request(TriggerConfigCode, static_cast<std::uint16_t>(FrameHeaderSize + 2 * count), count);
    for (const std::uint16_t word : words) request.u16(word);
    return sendRequest(link, request);
}

std::int32_t setBroadcastConfig(CommandLink& link,
                                std::span<const std::uint32_t, BroadcastConfigValues> values) {
    // The first value takes the place of a data length.
    RequestBuilder request(BroadcastConfigCode, BroadcastConfigSize, values[0]);
    // Starts at 1 because values[0] has already gone out in the data-length slot; the other nine
    // follow as 32-bit words.
    for (std::size_t i = 1; i < values.size(); ++i) request.u32(values[i]);
    return sendRequest(link, request);
}

}  // namespace kltcp
