/*
 * Builds and parses name service packets as big-endian byte vectors. Every builder starts from the
 * same 12-byte header and appends the question and records with small append helpers. Registration
 * and release requests reuse the question name through a compression pointer, while responses
 * carry no question and spell the name out in their answer record. The parser checks the header
 * counts against the packet size, then reads at most one question and the records in order,
 * passing one shared offset from each record to the next. NB data and node status data are decoded
 * separately from a record's raw bytes.
 */
#include "name_packet.h"

#include <cstring>

namespace kvt::netbios {

namespace {

// Sent as the TTL of registrations and positive query answers; releases and negative answers send
// 0.
constexpr std::uint32_t NameTtlSeconds = 300000;  // registration lifetime announced
// The node status data that follows the names: the 6-byte unit id and then 40 zero bytes.
constexpr std::size_t StatisticsBytes = 46;

// Big-endian read with no bounds check; every caller first checks that at + 2 fits.
std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value >> 16));
    put16(out, static_cast<std::uint16_t>(value));
}

// Copies the address bytes in memory order, so an address already in network order goes out
// unchanged.
void putAddress(std::vector<std::uint8_t>& out, std::uint32_t addressNet) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &addressNet, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

// The 12-byte header. The authority count is always written as 0, so the builders add only answer
// and additional records.
std::vector<std::uint8_t> header(std::uint16_t id, std::uint16_t flags, std::uint16_t questions,
                                 std::uint16_t answers, std::uint16_t additionals) {
    std::vector<std::uint8_t> out;
    put16(out, id);
    put16(out, flags);
    put16(out, questions);
    put16(out, answers);
    put16(out, 0);
    put16(out, additionals);
    return out;
}

// Places the opcode in bits 11 to 14; for example, OpRegistration 5 gives 0x2800.
std::uint16_t opcodeBits(int opcode) {
    return static_cast<std::uint16_t>(opcode << 11);
}

// A record whose owner name is a pointer to the question name at offset 12.
void putRecordAtQuestion(std::vector<std::uint8_t>& out, std::uint16_t type, std::uint32_t ttl,
                         const std::vector<std::uint8_t>& data) {
    // 0xC0 marks a compression pointer and 12 is the offset just past the header. This is only
    // right when the question name is written directly after header().
    out.push_back(0xC0);
    out.push_back(12);
    put16(out, type);
    put16(out, ns::ClassIn);
    put32(out, ttl);
    put16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

void putRecord(std::vector<std::uint8_t>& out, const NetbiosName& name, std::uint16_t type, std::uint32_t ttl,
               const std::vector<std::uint8_t>& data) {
    appendEncodedName(out, name);
    put16(out, type);
    put16(out, ns::ClassIn);
    put32(out, ttl);
    put16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// NB data for one owner: flags 0x8000 for a group name or 0 otherwise, then the address, 6 bytes
// in all.
std::vector<std::uint8_t> nbData(bool group, std::uint32_t addressNet) {
    std::vector<std::uint8_t> data;
    put16(data, group ? ns::NbGroup : 0);
    putAddress(data, addressNet);
    return data;
}

// The 10 fixed bytes and then the data length are each checked against the packet before they are
// read. `at` moves past the record only on success.
std::optional<ResourceRecord> parseRecord(std::span<const std::uint8_t> packet, std::size_t& at) {
    const auto name = parseEncodedName(packet, at);
    if (!name || name->next + 10 > packet.size()) return std::nullopt;
    ResourceRecord record;
    record.name = name->name;
    std::size_t p = name->next;
    record.type = get16(packet, p);
    record.recordClass = get16(packet, p + 2);
    record.ttl = (static_cast<std::uint32_t>(get16(packet, p + 4)) << 16) | get16(packet, p + 6);
    const std::size_t length = get16(packet, p + 8);
    p += 10;
    if (p + length > packet.size()) return std::nullopt;
    record.data.assign(packet.begin() + static_cast<std::ptrdiff_t>(p),
                       packet.begin() + static_cast<std::ptrdiff_t>(p + length));
    at = p + length;
    return record;
}

}  // namespace

std::optional<NamePacket> parseNamePacket(std::span<const std::uint8_t> packet) {
    if (packet.size() < 12) return std::nullopt;
    NamePacket parsed;
    parsed.id = get16(packet, 0);
    parsed.flags = get16(packet, 2);
    const std::size_t questions = get16(packet, 4);
    // Answer and authority counts are summed, so records of both kinds end up in answers.
    const std::size_t records = static_cast<std::size_t>(get16(packet, 6)) + get16(packet, 8);
    const std::size_t additionals = get16(packet, 10);
    // Every question takes at least 6 bytes and every record 12: counts that
    // cannot fit the packet are refused before anything is read.
    if (questions > 1 || 12 + questions * 6 + (records + additionals) * 12 > packet.size()) return std::nullopt;
    std::size_t at = 12;
    if (questions == 1) {
        const auto name = parseEncodedName(packet, at);
        // The question is taken only when its name and the 4 bytes of type and class fit; the
        // class is not checked.
        if (!name || name->next + 4 > packet.size()) return std::nullopt;
        parsed.hasQuestion = true;
        parsed.question = name->name;
        parsed.questionType = get16(packet, name->next);
        at = name->next + 4;
    }
    // Records are read back to back through the shared offset. The first `records` go to answers
    // and the rest to additionals, and one bad record refuses the whole packet.
    for (std::size_t i = 0; i < records + additionals; ++i) {
        auto record = parseRecord(packet, at);
        if (!record) return std::nullopt;
        (i < records ? parsed.answers : parsed.additionals).push_back(std::move(*record));
    }
    return parsed;
}

std::vector<NbEntry> nbEntries(const std::vector<std::uint8_t>& data) {
    std::vector<NbEntry> entries;
    // The address bytes are copied as they stand, which keeps network order. With 14 bytes of
    // data, two entries are read and the last 2 bytes are dropped.
    for (std::size_t at = 0; at + 6 <= data.size(); at += 6) {
        NbEntry entry;
        entry.flags = get16(data, at);
        std::memcpy(&entry.addressNet, &data[at + 2], 4);
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::uint8_t> buildNameQuery(std::uint16_t id, const NetbiosName& name, bool broadcast,
                                         std::uint16_t type) {
    std::uint16_t flags = opcodeBits(ns::OpQuery);
    // Recursion desired is set only for NB queries, so a node status query (TypeNbstat) goes out
    // without it.
    if (type == ns::TypeNb) flags |= ns::RecursionDesired;
    if (broadcast) flags |= ns::Broadcast;
    auto out = header(id, flags, 1, 0, 0);
    appendEncodedName(out, name);
    put16(out, type);
    put16(out, ns::ClassIn);
    return out;
}

std::vector<std::uint8_t> buildRegistration(std::uint16_t id, const NetbiosName& name, bool group,
                                            std::uint32_t addressNet, bool overwrite) {
    std::uint16_t flags = opcodeBits(ns::OpRegistration) | ns::Broadcast;
    // The overwrite demand is the same request with recursion desired cleared.
    if (!overwrite) flags |= ns::RecursionDesired;
    auto out = header(id, flags, 1, 0, 1);
    appendEncodedName(out, name);
    put16(out, ns::TypeNb);
    put16(out, ns::ClassIn);
    // The additional record carries the address and refers back to the question name.
    putRecordAtQuestion(out, ns::TypeNb, NameTtlSeconds, nbData(group, addressNet));
    return out;
}

std::vector<std::uint8_t> buildRelease(std::uint16_t id, const NetbiosName& name, bool group,
                                       std::uint32_t addressNet) {
    auto out = header(id, opcodeBits(ns::OpRelease) | ns::Broadcast, 1, 0, 1);
    appendEncodedName(out, name);
    put16(out, ns::TypeNb);
    put16(out, ns::ClassIn);
    // Same layout as a registration, but with a TTL of 0.
    putRecordAtQuestion(out, ns::TypeNb, 0, nbData(group, addressNet));
    return out;
}

std::vector<std::uint8_t> buildNegativeRegistration(std::uint16_t id, const NetbiosName& name, bool group,
                                                    std::uint32_t addressNet) {
    // Together these make 0xAD86: response, registration opcode, AA, RD, RA and rcode 6.
    const std::uint16_t flags = ns::Response | opcodeBits(ns::OpRegistration) | ns::AuthoritativeAnswer |
                                ns::RecursionDesired | ns::RecursionAvailable | ns::RcodeActiveError;
    // There is no question, so the single answer record has to spell the name out instead of
    // pointing to it.
    auto out = header(id, flags, 0, 1, 0);
    putRecord(out, name, ns::TypeNb, 0, nbData(group, addressNet));
    return out;
}

std::vector<std::uint8_t> buildPositiveQuery(std::uint16_t id, const NetbiosName& name, bool group,
                                             std::uint32_t addressNet) {
    // Together these make 0x8500: response, query opcode, AA and RD.
    const std::uint16_t flags =
        ns::Response | opcodeBits(ns::OpQuery) | ns::AuthoritativeAnswer | ns::RecursionDesired;
    auto out = header(id, flags, 0, 1, 0);
    putRecord(out, name, ns::TypeNb, NameTtlSeconds, nbData(group, addressNet));
    return out;
}

std::vector<std::uint8_t> buildNodeStatus(std::uint16_t id, const NetbiosName& asked,
                                          const std::vector<StatusName>& names,
                                          const std::uint8_t (&unitId)[6]) {
    std::vector<std::uint8_t> data;
    // The count is a single byte, so at most 255 names are sent and any others are dropped.
    const std::size_t count = names.size() > 255 ? 255 : names.size();
    data.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        data.insert(data.end(), names[i].name.begin(), names[i].name.end());
        put16(data, names[i].flags);
    }
    data.insert(data.end(), unitId, unitId + 6);
    // The unit id plus 40 zero bytes gives the 46 statistics bytes. For example, three names give
    // 1 + 3 * 18 + 46 = 101 data bytes.
    data.resize(data.size() + StatisticsBytes - 6, 0);
    auto out = header(id, ns::Response | opcodeBits(ns::OpQuery) | ns::AuthoritativeAnswer, 0, 1, 0);
    putRecord(out, asked, ns::TypeNbstat, 0, data);
    return out;
}

std::optional<NodeStatus> parseNodeStatus(const std::vector<std::uint8_t>& data) {
    if (data.empty()) return std::nullopt;
    const std::size_t count = data[0];
    // Each entry is 16 name bytes plus 2 flag bytes; the whole list must fit, or nothing is
    // returned.
    if (1 + count * 18 > data.size()) return std::nullopt;
    NodeStatus status;
    for (std::size_t i = 0; i < count; ++i) {
        StatusName entry;
        std::memcpy(entry.name.data(), &data[1 + i * 18], 16);
        entry.flags = get16(data, 1 + i * 18 + 16);
        status.names.push_back(entry);
    }
    const std::size_t unit = 1 + count * 18;
    // A missing or short unit id is left at zero rather than refusing the data, and the bytes
    // after it are not read.
    if (unit + 6 <= data.size()) std::memcpy(status.unitId, &data[unit], 6);
    return status;
}

}  // namespace kvt::netbios
