// Messages between the programs of a host and its NetBIOS service, over one
// local sequenced-packet socket per program. Every request carries an id that
// its reply repeats; the service also sends datagrams for the program's names
// and hands over accepted session connections (the descriptor rides along).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvt::netbios {

// Abstract socket names are per network namespace: one service per host.
constexpr char ServiceSocketName[] = "kvt-netbios-service";

enum class LocalType : std::uint16_t {
    // program -> service
    Adapters = 1,    // reply: data = records of AdapterRecord
    AddName = 2,     // lana, name, group, number -> code
    DeleteName = 3,  // lana, number -> code
    ResetLana = 4,   // lana: forget this program's names and listens there
    FindName = 5,    // lana, name -> group, data = owner addresses (4 bytes each)
    NodeStatus = 6,  // lana, name -> data = node status record data
    SendDatagram = 7,  // lana, number (source), name (destination), group (broadcast), data
    Listen = 8,      // lana, number (local name), other (caller or "*")
    Unlisten = 9,    // same fields as Listen
    SendBroadcast = 10,  // lana, number (source), data: to every node of the adapter's network
    // service -> program
    Reply = 100,
    Datagram = 101,  // lana, name (destination), other (source), data
    Incoming = 102,  // lana, name (called), other (calling), number; descriptor attached
    BroadcastIn = 103,  // lana, other (source), data: a broadcast datagram
};

struct AdapterRecord {
    std::uint8_t lana;
    std::uint8_t hardware[6];
    std::uint8_t pad;
    std::uint32_t addressNet;
    std::uint32_t broadcastNet;
};

constexpr std::size_t LocalDataBytes = 2048;

struct LocalMessage {
    LocalType type{};
    std::uint16_t code = 0;
    std::uint32_t id = 0;
    std::uint8_t lana = 0;
    std::uint8_t number = 0;
    std::uint8_t group = 0;
    std::uint8_t pad = 0;
    std::uint32_t addressNet = 0;
    std::uint8_t name[16] = {};
    std::uint8_t other[16] = {};
    std::uint16_t length = 0;
    std::uint8_t data[LocalDataBytes] = {};

    std::size_t wireSize() const { return offsetof(LocalMessage, data) + length; }
};

}  // namespace kvt::netbios
