// The command link of one open connection of the process.
#pragma once

#include "commands/command_link.h"
#include "connection/connection_io.h"

namespace kltcp {

class ConnectionLink final : public CommandLink {
  public:
    // The process's connection functions and clock.
    explicit ConnectionLink(ConnectionHandle connection);

    std::int32_t send(const void* data, std::uint32_t length) override;
    std::int32_t receiveExact(void* buffer, std::uint32_t length, std::uint32_t timeoutMs) override;
    std::int32_t receivePieces(void* buffer, std::uint32_t length, std::uint32_t pieceBytes,
                               std::uint32_t timeoutMs) override;
    void abandon() override;
    std::uint32_t responseTimeout() override;
    Clock& clock() override;

  private:
    ConnectionHandle connection_;
    ConnectionIo io_;
};

}  // namespace kltcp
