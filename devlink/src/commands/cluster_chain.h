// Reading the data of a chain of disk clusters (KLTCP_GetHDCluster).
//
// The device answers with a stream of pieces, each a 6-byte header (signed
// 16-bit status, next cluster, data length) and that many data bytes. Status
// 1: more data of the same cluster follows; status 0: the cluster is
// complete; any other status ends the answer and is the result. The stream
// ends after the requested number of clusters, or after a complete cluster
// whose next cluster is the end of the chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "commands/command_link.h"

namespace kltcp {

inline constexpr std::uint16_t ReadClusterChainCommand = 26;
inline constexpr std::uint16_t ClusterChainRequestMarker = 16;
inline constexpr std::uint16_t EndOfChain = 0xFFFF;
inline constexpr std::uint32_t ClusterPieceHeaderBytes = 6;
inline constexpr std::int16_t ClusterComplete = 0;
inline constexpr std::int16_t ClusterContinues = 1;

// The caller's buffer holds this many bytes per requested cluster (the
// largest cluster of the devices' disk format). Data beyond that is refused.
inline constexpr std::size_t MaxClusterBytes = 65536;

struct ClusterChainRead {
    // 0; the device's status (sign-extended); a transfer status;
    // KLTCP_ERR_TOOLONG when a piece does not fit the rest of the buffer;
    // KLTCP_ERR_ANSWER for a continuing piece without data.
    std::int32_t status = 0;
    std::uint16_t nextCluster = EndOfChain;  // of the last piece read
    std::uint32_t bytes = 0;                 // data bytes stored in the buffer
    bool refused = false;                    // a piece was refused; the rest of the answer is unread
};

// Reads the pieces of at most `clusters` clusters from `source` into
// `buffer`, each header and each piece's data awaited with `timeoutMs`.
// Never writes beyond `buffer`; reads nothing beyond a piece that is refused.
// `nextCluster` starts as `startCluster`.
ClusterChainRead readClusterPieces(ByteSource& source, std::uint16_t startCluster, std::uint16_t clusters,
                                   std::span<std::uint8_t> buffer, std::uint32_t timeoutMs);

// KLTCP_GetHDCluster: `cluster` in: the start cluster, out: the next cluster
// of the last piece; `count` in: the number of clusters, out: the bytes read.
// `buffer` holds MaxClusterBytes per requested cluster. Nothing is sent for a
// count of 0 or a start at the end of the chain (count set to 0). Both
// outputs are set only on success; a refused piece closes the connection.
std::int32_t getHdCluster(CommandLink& link, std::uint32_t& cluster, std::uint32_t& count,
                          std::uint8_t* buffer);

}  // namespace kltcp
