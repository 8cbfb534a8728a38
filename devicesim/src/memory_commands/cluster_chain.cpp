/*
 * Follows a chain of disk clusters through the cluster table in device memory and hands each
 * cluster's bytes to the caller's send in pieces. Each piece has a header of three words: the
 * status, the next cluster read from the table, and the data length. The walk ends after the
 * requested count, at an end-of-chain link, or when send returns false. It ends with a no-cluster
 * piece when the current cluster is the end marker or its table entry is free.
 */
#include "cluster_chain.h"

#include <algorithm>
#include <vector>

#include "command_fields.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"

namespace kvt::devsim::memory {
namespace {

constexpr uint16_t kPieceComplete = 0;
constexpr uint16_t kPieceContinues = 1;

std::vector<uint8_t> cluster_data(Device& device, uint16_t cluster) {
    std::vector<uint16_t> words(kDiskClusterWords);
    // Cluster n's words start at kDiskClusterData + n * kDiskClusterWords.
    device.memory().read_block(kDiskClusterData + cluster * kDiskClusterWords, words);
    AnswerBytes bytes;
    bytes.words(words);
    return {bytes.view().begin(), bytes.view().end()};
}

}  // namespace

bool send_cluster_chain(Device& device, uint16_t start, uint16_t clusters, size_t piece_data,
                        const std::function<bool(std::span<const uint8_t> piece)>& send) {
    uint16_t cluster = start;
    AnswerBytes piece;
    for (uint16_t done = 0; done < clusters; ++done) {
        const uint16_t next = device.memory().read(kDiskClusterTable + cluster);
        // Checked before any data is sent, so a bad link ends the answer with a single no-cluster
        // piece.
        if (cluster == kDiskEndOfChain || next == kDiskFree) {
            piece.clear();
            piece.u16(static_cast<uint16_t>(kDiskNoCluster)).u16(kDiskEndOfChain).u16(0);
            return send(piece.view());
        }
        const std::vector<uint8_t> data = cluster_data(device, cluster);
        // With 10 data bytes and piece_data 4, pieces carry 4, 4 and 2 bytes with statuses 1, 1
        // and 0.
        for (size_t offset = 0; offset < data.size(); offset += piece_data) {
            const size_t length = std::min(piece_data, data.size() - offset);
            const bool last = offset + length == data.size();
            piece.clear();
            piece.u16(last ? kPieceComplete : kPieceContinues).u16(next).u16(static_cast<uint16_t>(length));
            piece.bytes(std::span(data).subspan(offset, length));
            if (!send(piece.view())) return false;
        }
        // Stops on the end link even when fewer than `clusters` clusters were sent.
        if (next == kDiskEndOfChain) break;
        cluster = next;
    }
    return true;
}

}  // namespace kvt::devsim::memory
