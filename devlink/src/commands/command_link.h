// A device connection as the commands see it: requests go out, answers are
// received to the byte within a time-out, and a connection whose answer
// cannot be read to its end is given up. Every failure has closed the
// connection already when it is reported.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace kltcp {

// Where answer bytes come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Exactly `length` bytes within `timeoutMs`: 0 or a status code.
    virtual std::int32_t receiveExact(void* buffer, std::uint32_t length, std::uint32_t timeoutMs) = 0;
    // `length` bytes in pieces of `pieceBytes`, each piece awaited with
    // `timeoutMs` from the end of the piece before. This one receives piece
    // by piece; a connection may take several pieces per socket call.
    virtual std::int32_t receivePieces(void* buffer, std::uint32_t length, std::uint32_t pieceBytes,
                                       std::uint32_t timeoutMs);
};

class CommandLink : public ByteSource {
  public:
    // All bytes: 0 or a status code.
    virtual std::int32_t send(const void* data, std::uint32_t length) = 0;
    // Closes the connection (as KLTCP_Hangup) when an answer is left unread,
    // so that no later command reads the rest of it as its own answer.
    virtual void abandon() = 0;
    // The base time-out of every answer (ResponseTimeout).
    virtual std::uint32_t responseTimeout() = 0;
    virtual Clock& clock() = 0;
};

}  // namespace kltcp
