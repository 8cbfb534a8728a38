// The parsers of the NetBIOS replies that come from outside with a length of
// their own choosing: the status datagram answer, the cluster packets, the
// group search answers and the PAI answer. Each reads only the bytes that
// arrived.
#pragma once

#include <kvt/netbios.h>

#include <cstdint>
#include <span>

namespace netvan::nb {

inline constexpr std::uint16_t kStatusDatagram = 0x19;
inline constexpr std::size_t kStatusAnswerBytes = 195;
inline constexpr std::size_t kLinkStatusRecordBytes = 200;

// A status answer is taken when its word at offset 1 is 0x0019 and it came
// from the device asked (16-byte names). Then the device link's status record
// is filled from it (fields the answer is too short for stay 0).
bool acceptStatusAnswer(std::span<const std::uint8_t> answer, const std::uint8_t (&deviceName)[NCBNAMSZ],
                        const std::uint8_t (&sender)[NCBNAMSZ]);
void fillLinkStatusRecord(std::span<const std::uint8_t> answer, const std::uint8_t (&deviceName)[NCBNAMSZ],
                          std::span<std::uint8_t, kLinkStatusRecordBytes> record);

// One packet of a cluster reply: status, next cluster, length, data.
inline constexpr std::size_t kClusterPacketHeader = 6;
struct ClusterPacket {
    bool whole = false;  // false: shorter than its header, or its length exceeds what arrived
    std::uint16_t status = 0;
    std::uint16_t nextCluster = 0;
    std::span<const std::uint8_t> data;
};
ClusterPacket parseClusterPacket(std::span<const std::uint8_t> packet);

// A group search answer: device name (bytes 1..16, its padding blanks
// removed) and long name (17..48); what did not arrive is 0.
struct SearchAnswer {
    char name[NCBNAMSZ] = {};
    char longName[32] = {};
};
SearchAnswer parseSearchAnswer(std::span<const std::uint8_t> answer);

// The PAI answer: signed status and the number of output words.
inline constexpr std::size_t kPaiAnswerBytes = 6;
struct PaiAnswer {
    std::int16_t status = 0;
    std::uint32_t outputWords = 0;
};
PaiAnswer parsePaiAnswer(std::span<const std::uint8_t, kPaiAnswerBytes> answer);

}  // namespace netvan::nb
