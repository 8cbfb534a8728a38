// Command 26: the data of a chain of disk clusters, cluster by cluster, each
// in pieces of at most kDiskPieceBytes behind a 6-byte piece header (status,
// next cluster, length). Status 1: more of the same cluster follows; 0: the
// cluster is complete. The answer ends after the requested number of
// clusters or at the end of the chain; a free cluster ends it with
// kDiskNoCluster.
#include <algorithm>
#include <vector>

#include "command_fields.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"
#include "memory_handlers.h"

namespace kvt::devsim::memory {
namespace {

constexpr uint16_t kPieceComplete = 0;
constexpr uint16_t kPieceContinues = 1;

std::vector<uint8_t> cluster_data(Device& device, uint16_t cluster) {
    std::vector<uint16_t> words(kDiskClusterWords);
    device.memory().read_block(kDiskClusterData + cluster * kDiskClusterWords, words);
    AnswerBytes bytes;
    bytes.words(words);
    return {bytes.view().begin(), bytes.view().end()};
}

Next answer_cluster(Request& request, uint16_t next, const std::vector<uint8_t>& data) {
    AnswerBytes piece;
    for (size_t offset = 0; offset < data.size(); offset += kDiskPieceBytes) {
        const size_t length = std::min<size_t>(kDiskPieceBytes, data.size() - offset);
        const bool last = offset + length == data.size();
        piece.clear();
        piece.u16(last ? kPieceComplete : kPieceContinues).u16(next).u16(static_cast<uint16_t>(length));
        piece.bytes(std::span(data).subspan(offset, length));
        if (answer(request, piece.view()) == Next::close) return Next::close;
    }
    return Next::serve;
}

Next read_cluster_chain(Device& device, Request& request) {
    const auto start = header_u16(request, 10);
    const auto clusters = header_u16(request, 12);
    if (!start || !clusters) return Next::close;
    uint16_t cluster = *start;
    for (uint16_t done = 0; done < *clusters; ++done) {
        const uint16_t next = device.memory().read(kDiskClusterTable + cluster);
        if (cluster == kDiskEndOfChain || next == kDiskFree) {
            AnswerBytes failure;
            failure.u16(static_cast<uint16_t>(kDiskNoCluster)).u16(kDiskEndOfChain).u16(0);
            return answer(request, failure.view());
        }
        if (answer_cluster(request, next, cluster_data(device, cluster)) == Next::close) return Next::close;
        if (next == kDiskEndOfChain) break;
        cluster = next;
    }
    return Next::serve;
}

}  // namespace

void add_disk_commands(Dispatcher& dispatcher) {
    dispatcher.on_command(26, read_cluster_chain);
}

}  // namespace kvt::devsim::memory
