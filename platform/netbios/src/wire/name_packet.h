// Name service packets (UDP 137): the header, one question, and resource
// records with their raw data; builders for the packets a broadcast node
// sends and a parser that refuses anything that does not fit its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nbt_names.h"

namespace kvt::netbios {

namespace ns {
constexpr std::uint16_t Response = 0x8000;
constexpr std::uint16_t AuthoritativeAnswer = 0x0400;
constexpr std::uint16_t RecursionDesired = 0x0100;
constexpr std::uint16_t RecursionAvailable = 0x0080;
constexpr std::uint16_t Broadcast = 0x0010;
constexpr int OpQuery = 0, OpRegistration = 5, OpRelease = 6, OpWack = 7, OpRefresh = 8;
constexpr std::uint16_t TypeNb = 0x20, TypeNbstat = 0x21, ClassIn = 1;
constexpr int RcodeActiveError = 6;  // the name is owned by another node
constexpr std::uint16_t NbGroup = 0x8000;
// Flags of a node status entry.
constexpr std::uint16_t StatusGroup = 0x8000, StatusConflict = 0x0800, StatusActive = 0x0400;
}  // namespace ns

struct ResourceRecord {
    NetbiosName name{};
    std::uint16_t type = 0;
    std::uint16_t recordClass = 0;
    std::uint32_t ttl = 0;
    std::vector<std::uint8_t> data;
};

struct NamePacket {
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    bool hasQuestion = false;
    NetbiosName question{};
    std::uint16_t questionType = 0;
    std::vector<ResourceRecord> answers;      // answer and authority records
    std::vector<ResourceRecord> additionals;

    int opcode() const { return (flags >> 11) & 0x0F; }
    int rcode() const { return flags & 0x0F; }
    bool response() const { return (flags & ns::Response) != 0; }
};

// One owner entry of NB data: flags and IPv4 address (network order).
struct NbEntry {
    std::uint16_t flags = 0;
    std::uint32_t addressNet = 0;
};

std::optional<NamePacket> parseNamePacket(std::span<const std::uint8_t> packet);
// The entries of NB resource data (6 bytes each; a trailing part is ignored).
std::vector<NbEntry> nbEntries(const std::vector<std::uint8_t>& data);

std::vector<std::uint8_t> buildNameQuery(std::uint16_t id, const NetbiosName& name, bool broadcast,
                                         std::uint16_t type = ns::TypeNb);
// Registration request; `overwrite` makes it the final overwrite demand.
std::vector<std::uint8_t> buildRegistration(std::uint16_t id, const NetbiosName& name, bool group,
                                            std::uint32_t addressNet, bool overwrite);
std::vector<std::uint8_t> buildRelease(std::uint16_t id, const NetbiosName& name, bool group,
                                       std::uint32_t addressNet);
// The defence of a unique name: negative registration response.
std::vector<std::uint8_t> buildNegativeRegistration(std::uint16_t id, const NetbiosName& name, bool group,
                                                    std::uint32_t addressNet);
std::vector<std::uint8_t> buildPositiveQuery(std::uint16_t id, const NetbiosName& name, bool group,
                                             std::uint32_t addressNet);

struct StatusName {
    NetbiosName name{};
    std::uint16_t flags = 0;
};
std::vector<std::uint8_t> buildNodeStatus(std::uint16_t id, const NetbiosName& asked,
                                          const std::vector<StatusName>& names,
                                          const std::uint8_t (&unitId)[6]);

struct NodeStatus {
    std::vector<StatusName> names;
    std::uint8_t unitId[6] = {};
};
// The names and unit id of node status data; nothing when it does not fit.
std::optional<NodeStatus> parseNodeStatus(const std::vector<std::uint8_t>& data);

}  // namespace kvt::netbios
