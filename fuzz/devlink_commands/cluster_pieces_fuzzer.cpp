// The piece stream of a cluster chain answer, as a device may send it.
// Input: u16 number of clusters, u16 buffer size, then the answer bytes.
#include <kltcp20_status.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "commands/cluster_chain.h"

namespace {

// The answer bytes; a receive beyond them is a time-out, as on a connection.
class MemorySource final : public kltcp::ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int32_t receiveExact(void* buffer, std::uint32_t length, std::uint32_t) override {
        if (length > bytes_.size()) return KLTCP_ERR_TIMEOUT;
        std::memcpy(buffer, bytes_.data(), length);
        bytes_ = bytes_.subspan(length);
        return KLTCP_OK;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const auto clusters = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::size_t room = static_cast<std::size_t>(data[2] | data[3] << 8);
    MemorySource source({data + 4, size - 4});
    // Exactly `room` bytes, so that the sanitizer sees any write beyond them.
    std::vector<std::uint8_t> buffer(room);
    const kltcp::ClusterChainRead read = kltcp::readClusterPieces(source, 7, clusters, buffer, 1000);
    if (read.bytes > room) std::abort();
    if (read.refused && read.status == KLTCP_OK) std::abort();
    return 0;
}
