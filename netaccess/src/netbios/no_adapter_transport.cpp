/*
 * Implements NetbiosTransport for a process with no NetBIOS adapter: no method touches the
 * network, and each one returns a fixed code at once. The only shared state it changes is the
 * process's current adapter, which selectAdapter sets. Output parameters of call and receive are
 * given defined values so that a caller never reads leftovers.
 */
#include "netbios/no_adapter_transport.h"

#include "frame/process_state.h"
#include "netvan20_codes.h"

namespace netvan {

// Numbers 8 and above leave the current adapter unchanged. The relaxed store orders nothing else.
// Whatever the number, the call reports an invalid adapter.
std::int32_t NoAdapterTransport::selectAdapter(std::uint8_t adapter) {
    // No table entry is valid; an adapter number below 8 still becomes the
    // current adapter, as the selection does for an unknown adapter.
    if (adapter < 8) processState().currentAdapter.store(adapter, std::memory_order_relaxed);
    return kNetbiosInvalidAdapter;
}

std::int32_t NoAdapterTransport::addName(const char* localName) {
    // The null check comes first, so a null name is reported as a bad argument even though no
    // adapter exists.
    return localName == nullptr ? ETHER_ERR_NULLARG : ETHER_ERR_NOADAPTER;
}

std::int32_t NoAdapterTransport::deleteName() { return kNetbiosInvalidAdapter; }

std::int32_t NoAdapterTransport::findName(const char*, void*, std::uint32_t) { return kNetbiosInvalidAdapter; }

std::int32_t NoAdapterTransport::call(const char*, std::int32_t& session) {
    // The session is set to -1 so that a caller ignoring the error holds no usable-looking session
    // number.
    session = -1;
    return kNetbiosInvalidAdapter;
}

std::int32_t NoAdapterTransport::hangUp(std::uint8_t) { return kNetbiosInvalidAdapter; }

std::int32_t NoAdapterTransport::cancelSession(std::uint8_t, const char*) { return kNetbiosInvalidAdapter; }

std::int32_t NoAdapterTransport::getStatus(const char*, void*) { return kNetbiosInvalidAdapter; }

std::int32_t NoAdapterTransport::request(const NetbiosRequest&) { return kNetbiosInvalidAdapter; }

std::int32_t NoAdapterTransport::send(std::uint8_t, const void*, std::uint32_t) { return kNetbiosInvalidAdapter; }

// Returns 0 rather than an error code, and writes nothing to `entries`.
std::int32_t NoAdapterTransport::search(KLTCP_SEARCH_ENTRY*, std::int32_t) { return 0; }

std::int32_t NoAdapterTransport::receive(std::uint8_t, void*, std::uint32_t, std::uint32_t& received, int) {
    // Zeroed before the error so that the caller's byte count never keeps an older value.
    received = 0;
    return kNetbiosInvalidAdapter;
}

}  // namespace netvan
