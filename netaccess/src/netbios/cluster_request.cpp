// Disk clusters over the session (request 0x1A): the device answers with
// packets of at most 1468 bytes, each a status, the next cluster, a length
// and that many data bytes.
#include <kltcp20.h>

#include <array>
#include <cstring>

#include "netbios/reply_parsers.h"
#include "netbios/request_frame.h"
#include "netbios/session_requests.h"

namespace netvan::nb {

namespace {

constexpr std::uint16_t kReadClusters = 0x1A;
constexpr std::uint16_t kRequestMarker = 0x0010;
constexpr std::uint16_t kEndOfChain = 0xFFFF;
constexpr std::uint16_t kMorePackets = 1;
constexpr std::size_t kPacketBytes = 1468;
// As over TCP/IP, the caller's buffer holds this many bytes per requested
// cluster; data beyond it is refused rather than written.
constexpr std::size_t kClusterBytes = 65536;

}  // namespace

std::int32_t getHdCluster(const NcbPrimitives& p, std::uint8_t session, std::uint32_t* cluster,
                          std::uint32_t* size, std::uint8_t* buffer) {
    if (cluster == nullptr || size == nullptr) return KLTCP_ERR_NULLARG;
    if (*size == 0) return 0;
    if ((*cluster & 0xFFFF) == kEndOfChain) {
        *size = 0;
        return 0;
    }
    if (buffer == nullptr) return KLTCP_ERR_NULLARG;
    std::uint16_t count = static_cast<std::uint16_t>(*size & 0xFFFF);
    *size = 0;
    const std::uint16_t data[3] = {kRequestMarker, static_cast<std::uint16_t>(*cluster & 0xFFFF), count};
    if (const std::uint8_t sent = sendFrame(p, session, RequestFrame{kReadClusters}, data, sizeof data); sent != 0) {
        return sent;
    }
    const std::size_t capacity = kClusterBytes * count;
    std::uint32_t total = 0;
    std::uint16_t next = static_cast<std::uint16_t>(*cluster & 0xFFFF);
    std::array<std::uint8_t, kPacketBytes> packet{};
    while (count != 0) {
        std::uint16_t received = 0;
        if (const std::uint8_t code = receiveReply(p, session, packet.data(), packet.size(), received); code != 0) {
            return code;
        }
        const ClusterPacket parsed = parseClusterPacket(std::span(packet.data(), received));
        if (!parsed.whole) return KLTCP_ERR_ANSWER;
        if (parsed.status > kMorePackets) return static_cast<std::int16_t>(parsed.status);
        if (parsed.status == kMorePackets && parsed.data.empty()) return KLTCP_ERR_ANSWER;
        if (parsed.data.size() > capacity - total) return KLTCP_ERR_TOOLONG;
        std::memcpy(buffer + total, parsed.data.data(), parsed.data.size());
        total += static_cast<std::uint32_t>(parsed.data.size());
        next = parsed.nextCluster;
        if (parsed.status != kMorePackets) {
            --count;
            if (next == kEndOfChain) break;
        }
    }
    *cluster = next;
    *size = total;
    return 0;
}

}  // namespace netvan::nb
