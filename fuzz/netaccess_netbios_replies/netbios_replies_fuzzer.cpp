// Arbitrary bytes as NetBIOS replies: the first byte picks the parser, the
// rest is the reply exactly as long as it arrived (a heap copy of its own, so
// the sanitizers see any read past it). Cluster data always lies inside the
// packet; a status record is only filled from what arrived.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "netbios/reply_parsers.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr std::uint8_t kDevice[NCBNAMSZ] = {'u', '-', 'N', 'o', 'd', 'y', 'r', 'a',
                                            '0', '7', '1', '2', '3', '4', '5', '6'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t length = size - 1;
    auto copy = std::make_unique<std::uint8_t[]>(length == 0 ? 1 : length);
    std::memcpy(copy.get(), data + 1, length);
    const std::span<const std::uint8_t> reply(copy.get(), length);
    using namespace netvan::nb;
    switch (data[0] % 4) {
        case 0: {
            std::array<std::uint8_t, kLinkStatusRecordBytes> record;
            record.fill(0xEE);
            if (acceptStatusAnswer(reply, kDevice, kDevice)) {
                require(reply.size() >= 3);
                fillLinkStatusRecord(reply, kDevice, record);
                require(std::memcmp(record.data(), kDevice, NCBNAMSZ) == 0);
                require(record[98] == 0 && record[99] == 0);  // no port over NetBIOS
            }
            break;
        }
        case 1: {
            const ClusterPacket packet = parseClusterPacket(reply);
            if (packet.whole) {
                require(packet.data.data() >= reply.data() + kClusterPacketHeader || packet.data.empty());
                require(packet.data.data() + packet.data.size() <= reply.data() + reply.size());
            } else {
                require(packet.data.empty());
            }
            break;
        }
        case 2: {
            const SearchAnswer answer = parseSearchAnswer(reply);
            if (reply.size() < 2) require(answer.name[0] == 0);
            break;
        }
        default: {
            if (reply.size() >= kPaiAnswerBytes) {
                const PaiAnswer answer = parsePaiAnswer(reply.first<kPaiAnswerBytes>());
                require(static_cast<std::uint16_t>(answer.status) == (reply[0] | (reply[1] << 8)));
            }
            break;
        }
    }
    return 0;
}
