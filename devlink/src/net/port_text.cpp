/*
 * Turns a port text into a host-order port, from its digits or from the platform's service table;
 * 0 means neither gave one.
 */
#include "net/port_text.h"

#include <charconv>
#include <cstring>
#include <string>

#include "address/dotted_quad.h"

namespace kltcp {

std::uint16_t portFromText(const char* text, SocketBinding& sockets) {
    const char* end = text + std::strlen(text);
    std::int32_t number = 0;
    const auto [stop, error] = std::from_chars(text, end, number);
    // The round trip sends "0012" to the service lookup, while "70000" passes and wraps to 4464.
    if (error == std::errc{} && stop == end && number != 0 && std::to_string(number) == text) {
        return static_cast<std::uint16_t>(number);
    }
    const ws_servent* service = sockets.getservbyname(text, static_cast<const char*>(nullptr));
    if (service == nullptr) return 0;
    return portHostFromNet(static_cast<std::uint16_t>(service->s_port));
}

}  // namespace kltcp
