// Datagram service packets: parse anything; an accepted datagram builds again
// into one that parses to the same names and data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "datagram_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvt::netbios;
    const auto datagram = parseDatagram({data, size});
    if (!datagram) return 0;
    if (datagram->data.size() > dg::MaxUserData) std::abort();
    const auto again = parseDatagram(buildDatagram(*datagram));
    if (!again || again->source != datagram->source || again->destination != datagram->destination ||
        again->data != datagram->data) {
        std::abort();
    }
    return 0;
}
