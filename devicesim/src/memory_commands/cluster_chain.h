// A chain of disk clusters as the device sends it, cluster by cluster, each
// in pieces behind a 6-byte piece header (status, next cluster, length) with
// at most `piece_data` data bytes. Status 1: more of the same cluster
// follows; 0: the cluster is complete. The answer ends after `clusters`
// clusters or at the end of the chain; a free cluster ends it with
// kDiskNoCluster. Shared by the TCP command 26 and the NetBIOS request 0x1A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace kvt::devsim {
class Device;
}

namespace kvt::devsim::memory {

// `send` takes one piece; false stops the answer (and is returned).
bool send_cluster_chain(Device& device, uint16_t start, uint16_t clusters, size_t piece_data,
                        const std::function<bool(std::span<const uint8_t> piece)>& send);

}  // namespace kvt::devsim::memory
