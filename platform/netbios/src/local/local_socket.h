// The local socket between programs and the service (abstract sequenced
// packets, so one read is one message) and the IPv4 calls the service needs
// beyond libkvtplatform's wrappers: the arriving interface of a datagram and
// the source address of one sent. Failures come back as -errno; EINTR is
// retried here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvt::netbios {

int localListen(const char* name);  // -EADDRINUSE when a service runs
int localConnect(const char* name);
int localAccept(int listener);
// Sends a message, with descriptor `fd` attached when it is not -1.
long localSend(int socket, const void* data, std::size_t length, int fd);
// Receives a message; an attached descriptor lands in *fd (else -1).
long localReceive(int socket, void* data, std::size_t length, int* fd);

// UDP socket bound to `port` on all addresses that reports the arriving
// interface of each datagram.
int udpServiceSocket(std::uint16_t port);
long udpReceive(int socket, void* data, std::size_t length, std::uint32_t* fromNet, std::uint16_t* fromPort,
                int* interfaceIndex);
// Sends from `sourceNet` (0: any) to `toNet`:`toPort`.
long udpSend(int socket, const void* data, std::size_t length, std::uint32_t sourceNet, std::uint32_t toNet,
             std::uint16_t toPort);

}  // namespace kvt::netbios
