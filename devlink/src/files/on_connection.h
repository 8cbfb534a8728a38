// The boundary of the exports that run a command on an open connection.
#pragma once

#include <cstdint>

#include "commands/connection_link.h"
#include "exports/export_guard.h"

namespace kltcp {

// Runs `command` with a link over `connection`; nothing escapes as an exception.
template <class Command>
std::int32_t onConnection(std::uint32_t connection, Command&& command) noexcept {
    return guarded([&]() -> std::int32_t {
        ConnectionLink link(connection);
        return command(link);
    });
}

}  // namespace kltcp
