/*
 * Requests a run of disk clusters and reads the device's piece stream into the caller's buffer.
 * readClusterPieces only reads and checks pieces, reporting through `refused` whether part of the
 * answer was left unread. getHdCluster abandons the link in that case and writes its in/out
 * arguments only when the read succeeded.
 */
#include "commands/cluster_chain.h"

#include <kltcp20_status.h>

#include <array>

#include "base/timeouts.h"
#include "commands/command_io.h"

namespace kltcp {

ClusterChainRead readClusterPieces(ByteSource& source, std::uint16_t startCluster, std::uint16_t clusters,
                                   std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) {
    ClusterChainRead read;
    read.nextCluster = startCluster;
    std::uint16_t clustersLeft = clusters;
    // Only complete pieces count down; a cluster may arrive in several continuing pieces.
    while (clustersLeft > 0) {
        std::array<std::uint8_t, ClusterPieceHeaderBytes> header{};
        if (const std::int32_t status = source.receiveExact(header.data(), header.size(), timeoutMs);
            status != KLTCP_OK) {
            read.status = status;
            return read;
        }
        // The status is read as signed, so a device error such as 0xFFFE becomes -2 in `status`.
        const std::int16_t pieceStatus = readI16(header.data());
        if (pieceStatus != ClusterComplete && pieceStatus != ClusterContinues) {
            read.status = pieceStatus;
            return read;
        }
        read.nextCluster = readU16(header.data() + 2);
        const std::uint16_t length = readU16(header.data() + 4);
        // `read.bytes` never exceeds the buffer size, because it grows only by lengths that passed
        // this check, so the subtraction cannot wrap. A refused piece leaves its data unread.
        if (length > buffer.size() - read.bytes) {
            read.status = KLTCP_ERR_TOOLONG;
            read.refused = true;
            return read;
        }
        // A device that kept continuing a cluster without data would never end the answer.
        if (pieceStatus == ClusterContinues && length == 0) {
            read.status = KLTCP_ERR_ANSWER;
            read.refused = true;
            return read;
        }
        if (const std::int32_t status = source.receiveExact(buffer.data() + read.bytes, length, timeoutMs);
            status != KLTCP_OK) {
            read.status = status;
            return read;
        }
        read.bytes += length;
        if (pieceStatus == ClusterComplete) {
            --clustersLeft;
            // The end of the chain stops the read early: with 3 clusters requested and the second
            // pointing to 0xFFFF, 2 clusters are read.
            if (read.nextCluster == EndOfChain) break;
        }
    }
    read.status = KLTCP_OK;
    return read;
}

std::int32_t getHdCluster(CommandLink& link, std::uint32_t& cluster, std::uint32_t& count,
                          std::uint8_t* buffer) {
    // A count of 0 leaves `cluster` untouched as well.
    if (count == 0) return KLTCP_OK;
    if (cluster == EndOfChain) {
        count = 0;
        return KLTCP_OK;
    }
    // Cluster and count are narrowed to the request's 16-bit fields.
    const auto startCluster = static_cast<std::uint16_t>(cluster);
    const auto clusters = static_cast<std::uint16_t>(count);
    // 14 bytes: the 8-byte frame header, then the marker, the start cluster and the cluster count.
    RequestBuilder request(ReadClusterChainCommand, 14, 0);
    request.u16(ClusterChainRequestMarker).u16(startCluster).u16(clusters);
    if (const std::int32_t status = sendRequest(link, request); status != KLTCP_OK) return status;

    // The buffer is taken to hold 65536 bytes per cluster: 2 clusters give 131072 bytes.
    const std::span<std::uint8_t> room(buffer, std::size_t{clusters} * MaxClusterBytes);
    const ClusterChainRead read =
        readClusterPieces(link, startCluster, clusters, room, timeoutPlus(link.responseTimeout(), ClusterPieceExtraMs));
    // The link is given up before the status is returned, so no later command reads the leftover
    // pieces as its answer.
    if (read.refused) link.abandon();
    if (read.status != KLTCP_OK) return read.status;
    cluster = read.nextCluster;
    count = read.bytes;
    return KLTCP_OK;
}

}  // namespace kltcp
