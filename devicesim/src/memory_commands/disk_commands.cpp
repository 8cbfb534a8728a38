// Command 26: the data of a chain of disk clusters in pieces of at most
// kDiskPieceBytes (cluster_chain.h).
#include "cluster_chain.h"
#include "command_fields.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"
#include "memory_handlers.h"

namespace kvt::devsim::memory {
namespace {

Next read_cluster_chain(Device& device, Request& request) {
    const auto start = header_u16(request, 10);
    const auto clusters = header_u16(request, 12);
    if (!start || !clusters) return Next::close;
    const bool sent = send_cluster_chain(device, *start, *clusters, kDiskPieceBytes, [&](std::span<const uint8_t> piece) {
        return answer(request, piece) == Next::serve;
    });
    return sent ? Next::serve : Next::close;
}

}  // namespace

void add_disk_commands(Dispatcher& dispatcher) {
    dispatcher.on_command(26, read_cluster_chain);
}

}  // namespace kvt::devsim::memory
