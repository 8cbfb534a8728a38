// Session service headers and session requests as they arrive on TCP 139.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "session_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvt::netbios;
    // Inputs under four bytes stop here, because the fixed-size header span needs four bytes.
    if (size < 4) return 0;
    const auto header = parseSessionHeader(std::span<const std::uint8_t, 4>(data, 4));
    if (header && header->length > ss::MaxLength) std::abort();
    // The same first four bytes act as the header, and the request is parsed from the bytes after
    // them.
    const auto request = parseSessionRequest({data + 4, size - 4});
    if (request) {
        const auto bytes = buildSessionRequest(*request);
        // The built bytes are read past their first four, as the input was.
        const auto again = parseSessionRequest({bytes.data() + 4, bytes.size() - 4});
        if (!again || again->called != request->called || again->calling != request->calling) std::abort();
    }
    return 0;
}
