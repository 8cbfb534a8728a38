/*
 * Converts NetBIOS datagram packets between raw bytes and DatagramPacket. parseDatagram checks the
 * 14-byte header, refuses fragments and lengths longer than what arrived, then reads the source
 * name, the destination name and the user data. buildDatagram writes the same layout back, always
 * as one unfragmented packet.
 */
#include "datagram_packet.h"

#include <cstring>

namespace kvt::netbios {

namespace {
std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Reads big-endian, so bytes {0x01, 0x02} give 0x0102; the caller keeps at + 1 inside the
    // span.
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
constexpr std::size_t HeaderBytes = 14;
}  // namespace

std::optional<DatagramPacket> parseDatagram(std::span<const std::uint8_t> packet) {
    if (packet.size() < HeaderBytes) return std::nullopt;
    DatagramPacket parsed;
    parsed.type = packet[0];
    parsed.flags = packet[1];
    if (parsed.type < dg::DirectUnique || parsed.type > dg::Broadcast) return std::nullopt;
    parsed.id = get16(packet, 2);
    // The four address bytes are copied as they arrived, so sourceNet holds them in wire order;
    // buildDatagram copies them back unchanged.
    std::memcpy(&parsed.sourceNet, &packet[4], 4);
    parsed.sourcePort = get16(packet, 8);
    const std::size_t length = get16(packet, 10);
    const std::size_t offset = get16(packet, 12);
    // Only a whole datagram passes: FIRST set, MORE clear and offset zero.
    if ((parsed.flags & dg::FlagMore) != 0 || (parsed.flags & dg::FlagFirst) == 0 || offset != 0) {
        return std::nullopt;  // a fragment
    }
    // The length counts the names and the data after the header; a length
    // that announces more than arrived is refused.
    if (HeaderBytes + length > packet.size()) return std::nullopt;
    // Bytes past the announced length are dropped, and both names are read only within it.
    const auto scoped = packet.first(HeaderBytes + length);
    const auto source = parseEncodedName(scoped, HeaderBytes);
    if (!source) return std::nullopt;
    const auto destination = parseEncodedName(scoped, source->next);
    if (!destination) return std::nullopt;
    parsed.source = source->name;
    parsed.destination = destination->name;
    // Everything after the destination name is user data, capped at dg::MaxUserData.
    if (scoped.size() - destination->next > dg::MaxUserData) return std::nullopt;
    parsed.data.assign(scoped.begin() + static_cast<std::ptrdiff_t>(destination->next), scoped.end());
    return parsed;
}

std::vector<std::uint8_t> buildDatagram(const DatagramPacket& datagram) {
    std::vector<std::uint8_t> names;
    appendEncodedName(names, datagram.source);
    appendEncodedName(names, datagram.destination);
    std::vector<std::uint8_t> out;
    out.push_back(datagram.type);
    // The flags are always FIRST with NodeB, and the offset written below is 0, which is the form
    // parseDatagram accepts.
    out.push_back(static_cast<std::uint8_t>(dg::FlagFirst | dg::NodeB));
    put16(out, datagram.id);
    std::uint8_t address[4];
    std::memcpy(address, &datagram.sourceNet, 4);
    out.insert(out.end(), address, address + 4);
    put16(out, datagram.sourcePort);
    // The length counts both encoded names plus the data, as parseDatagram reads it.
    put16(out, static_cast<std::uint16_t>(names.size() + datagram.data.size()));
    put16(out, 0);
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), datagram.data.begin(), datagram.data.end());
    return out;
}

}  // namespace kvt::netbios
