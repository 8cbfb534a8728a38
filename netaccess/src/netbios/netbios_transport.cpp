#include "netbios/netbios_transport.h"

#include <atomic>
#include <mutex>

#include "netbios/ncb_transport.h"
#include "netbios/no_adapter_transport.h"

namespace netvan {

namespace {

// Never destroyed: exports may run while the process exits.
std::atomic<NetbiosTransport*>& current() {
    static std::atomic<NetbiosTransport*>* const transport =
        new std::atomic<NetbiosTransport*>(new NoAdapterTransport);
    return *transport;
}

std::once_flag& adaptersBuilt() {
    static std::once_flag* const flag = new std::once_flag;
    return *flag;
}

// The adapter table is built on the first NetBIOS use: a program that only
// uses TCP/IP never starts the platform's per-host NetBIOS service.
void buildOnce() {
    std::call_once(adaptersBuilt(), [] {
        if (auto transport = nb::platformTransport()) delete current().exchange(transport.release());
    });
}

}  // namespace

NetbiosTransport& netbios() {
    buildOnce();
    return *current().load();
}

std::unique_ptr<NetbiosTransport> replaceNetbios(std::unique_ptr<NetbiosTransport> transport) {
    std::call_once(adaptersBuilt(), [] {});  // a replaced transport is never built over
    return std::unique_ptr<NetbiosTransport>(current().exchange(transport.release()));
}

}  // namespace netvan
