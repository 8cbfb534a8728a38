// One NetBIOS session of this program: its TCP connection (owned here, not by
// the service) and the state of the message being received. Sends and
// receives wait on the connection and on a wake descriptor of their command,
// so a hang-up or a cancel ends them and a peer that stops reading holds up
// only the sends of its own session.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "kvt/netbios.h"
#include "nbt_names.h"

namespace kvt::netbios {

struct Session {
    int fd = -1;
    std::uint8_t lana = 0;
    std::uint8_t lsn = 0;
    std::uint8_t rto = 0, sto = 0;
    NetbiosName local{}, remote{};
    std::mutex receiving, sending;  // one receive and one send at a time
    // Receive state, guarded by `receiving`.
    std::uint8_t header[4] = {};
    std::size_t headerBytes = 0;
    std::uint32_t remaining = 0;  // bytes of the current message not yet delivered
    bool inMessage = false;
    std::chrono::steady_clock::time_point lastSend = std::chrono::steady_clock::now();
};

// Outcome of a wait: ready, woken (cancel/hang-up) or timed out.
enum class Wait { Ready, Woken, TimedOut, Failed };
Wait waitFor(int fd, bool writable, int wakeFd, std::chrono::steady_clock::time_point deadline, bool limited);

// Receives into `buffer` (`*length` bytes; set to the bytes delivered).
// Returns a return code: 0, NRC_INCOMP, NRC_CMDTMO, NRC_SCLOSED, NRC_SABORT,
// or 0xFE when woken (the caller decides between cancel and hang-up).
// `keepAliveEnds`: a keep-alive between messages ends the receive with
// NRC_CMDTMO and nothing delivered (a receive from any session then waits on
// all sessions again).
std::uint8_t receiveMessage(Session& session, std::uint8_t* buffer, std::uint16_t* length, int wakeFd,
                            bool keepAliveEnds = false);
// Sends one message made of two pieces. 0, NRC_CMDTMO (the session is then
// ended), NRC_SABORT, or 0xFE when woken.
std::uint8_t sendMessage(Session& session, const std::uint8_t* first, std::size_t firstLength,
                         const std::uint8_t* second, std::size_t secondLength, int wakeFd);

constexpr std::uint8_t Woken = 0xFE;

}  // namespace kvt::netbios
