// Datagram service packets (UDP 138): direct unique, direct group and
// broadcast datagrams. Only whole datagrams are taken: a fragment (more
// fragments flag, or an offset) is refused, as the receive side does not
// reassemble; the send side never needs to fragment (512 bytes of user data
// and two names fit one UDP datagram).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nbt_names.h"

namespace kvt::netbios {

namespace dg {
constexpr std::uint8_t DirectUnique = 0x10, DirectGroup = 0x11, Broadcast = 0x12, Error = 0x13;
constexpr std::uint8_t FlagMore = 0x01, FlagFirst = 0x02, NodeB = 0x00;
constexpr std::size_t MaxUserData = 512;
}  // namespace dg

struct DatagramPacket {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::uint16_t id = 0;
    std::uint32_t sourceNet = 0;
    std::uint16_t sourcePort = 0;
    NetbiosName source{};
    NetbiosName destination{};
    std::vector<std::uint8_t> data;
};

std::optional<DatagramPacket> parseDatagram(std::span<const std::uint8_t> packet);
std::vector<std::uint8_t> buildDatagram(const DatagramPacket& datagram);

}  // namespace kvt::netbios
