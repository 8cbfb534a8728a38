#include "netbios/netbios_transport.h"

#include <atomic>

#include "netbios/no_adapter_transport.h"

namespace netvan {

namespace {

// Never destroyed: exports may run while the process exits.
std::atomic<NetbiosTransport*>& current() {
    static std::atomic<NetbiosTransport*>* const transport =
        new std::atomic<NetbiosTransport*>(new NoAdapterTransport);
    return *transport;
}

}  // namespace

NetbiosTransport& netbios() { return *current().load(); }

std::unique_ptr<NetbiosTransport> replaceNetbios(std::unique_ptr<NetbiosTransport> transport) {
    return std::unique_ptr<NetbiosTransport>(current().exchange(transport.release()));
}

}  // namespace netvan
