// Name service packets from anyone on the network: the parser must stop on
// every input (compression loops, long labels, counts beyond the packet), and
// what it accepts must build again into a packet that parses to the same
// question.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "name_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvt::netbios;
    const auto packet = parseNamePacket({data, size});
    if (!packet) return 0;
    for (const auto& record : packet->answers) {
        nbEntries(record.data);
        if (const auto status = parseNodeStatus(record.data)) {
            if (status->names.size() > 255) std::abort();
        }
    }
    if (packet->hasQuestion) {
        const auto again = parseNamePacket(buildNameQuery(packet->id, packet->question, true));
        if (!again || again->question != packet->question) std::abort();
    }
    return 0;
}
