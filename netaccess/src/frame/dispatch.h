// The dispatch rule of the exports that exist in both transports: protocol
// selector 1 calls the device link, any other value the NetBIOS request.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "frame/export_guard.h"
#include "frame/process_state.h"
#include "netbios/netbios_transport.h"

namespace netvan {

template <class T>
std::uintptr_t widened(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else {
        return static_cast<std::uintptr_t>(value);
    }
}

// A NetBIOS request with the export's further arguments widened.
template <class... Args>
NetbiosRequest netbiosRequest(std::uint16_t code, std::int32_t session, Args... args) {
    static_assert(sizeof...(Args) <= 6);
    NetbiosRequest request;
    request.code = code;
    request.session = static_cast<std::uint8_t>(session & 0xFF);
    [[maybe_unused]] std::size_t index = 0;
    ((request.args[index++] = widened(args)), ...);
    return request;
}

template <class Tcp>
std::int32_t dispatch(Tcp&& tcp, const NetbiosRequest& request) noexcept {
    return guarded([&]() -> std::int32_t { return tcpIpSelected() ? tcp() : netbios().request(request); });
}

// The device link's connection handle of a TCP/IP session.
inline std::uint32_t connectionOf(std::int32_t session) { return static_cast<std::uint32_t>(session); }

}  // namespace netvan
