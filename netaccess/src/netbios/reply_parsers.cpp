#include "netbios/reply_parsers.h"

#include <algorithm>
#include <cstring>

namespace netvan::nb {

namespace {

// Answer offsets of the status datagram and the record offsets they go to.
struct Field {
    std::size_t from;
    std::size_t to;
    std::size_t size;
};
constexpr Field kStatusFields[] = {
    {7, 38, 2},    // software version
    {41, 44, 4},   // device word (32-bit)
    {45, 48, 2},   // device type
    {47, 50, 2},   // device word (16-bit)
    {49, 52, 2},   // year
    {51, 54, 4},   // serial number
    {55, 58, 36},  // family text
    {93, 96, 2},   // run state
};
constexpr std::size_t kConnectedWordAt = 15;
constexpr std::size_t kPcNameAt = 23;
constexpr std::size_t kRecordPcNameAt = 17;
constexpr std::size_t kRecordConnectedAt = 34;
constexpr std::uint16_t kConnectedFrom = 4;

// Copies what arrived of [from, from + size); the rest stays as it is (0).
void copyArrived(std::span<const std::uint8_t> answer, std::size_t from, std::uint8_t* to, std::size_t size) {
    if (from >= answer.size()) return;
    std::memcpy(to, answer.data() + from, std::min(size, answer.size() - from));
}

std::uint16_t wordOf(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 2 > bytes.size()) return 0;
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

bool acceptStatusAnswer(std::span<const std::uint8_t> answer, const std::uint8_t (&deviceName)[NCBNAMSZ],
                        const std::uint8_t (&sender)[NCBNAMSZ]) {
    return answer.size() >= 3 && wordOf(answer, 1) == kStatusDatagram &&
           std::memcmp(deviceName, sender, NCBNAMSZ) == 0;
}

void fillLinkStatusRecord(std::span<const std::uint8_t> answer, const std::uint8_t (&deviceName)[NCBNAMSZ],
                          std::span<std::uint8_t, kLinkStatusRecordBytes> record) {
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    std::memcpy(record.data(), deviceName, NCBNAMSZ);
    // The record holds the name as a text, without the NetBIOS padding.
    for (std::size_t i = NCBNAMSZ; i > 0 && record[i - 1] == ' '; --i) record[i - 1] = 0;
    for (const Field& field : kStatusFields) copyArrived(answer, field.from, record.data() + field.to, field.size);
    const bool connected = wordOf(answer, kConnectedWordAt) >= kConnectedFrom;
    record[kRecordConnectedAt] = connected ? 1 : 0;
    if (connected) {
        copyArrived(answer, kPcNameAt, record.data() + kRecordPcNameAt, NCBNAMSZ);
        record[kRecordPcNameAt + 15] = ' ';  // the NetBIOS suffix position
        record[kRecordPcNameAt + 16] = 0;
    }
    // The port stays 0: NetBIOS devices have no command port.
}

ClusterPacket parseClusterPacket(std::span<const std::uint8_t> packet) {
    ClusterPacket parsed;
    if (packet.size() < kClusterPacketHeader) return parsed;
    parsed.status = wordOf(packet, 0);
    parsed.nextCluster = wordOf(packet, 2);
    const std::uint16_t length = wordOf(packet, 4);
    if (length > packet.size() - kClusterPacketHeader) return parsed;
    parsed.data = packet.subspan(kClusterPacketHeader, length);
    parsed.whole = true;
    return parsed;
}

SearchAnswer parseSearchAnswer(std::span<const std::uint8_t> answer) {
    SearchAnswer parsed;
    copyArrived(answer, 1, reinterpret_cast<std::uint8_t*>(parsed.name), sizeof parsed.name);
    // The name comes blank-padded; callers take it as a text.
    for (std::size_t i = sizeof parsed.name; i > 0 && (parsed.name[i - 1] == ' ' || parsed.name[i - 1] == 0); --i) {
        parsed.name[i - 1] = 0;
    }
    copyArrived(answer, 1 + sizeof parsed.name, reinterpret_cast<std::uint8_t*>(parsed.longName),
                sizeof parsed.longName);
    return parsed;
}

PaiAnswer parsePaiAnswer(std::span<const std::uint8_t, kPaiAnswerBytes> answer) {
    PaiAnswer parsed;
    parsed.status = static_cast<std::int16_t>(wordOf(answer, 0));
    parsed.outputWords = static_cast<std::uint32_t>(wordOf(answer, 2)) |
                         (static_cast<std::uint32_t>(wordOf(answer, 4)) << 16);
    return parsed;
}

}  // namespace netvan::nb
