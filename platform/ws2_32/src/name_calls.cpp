// Host and service names, address texts and byte order. Results of
// gethostbyname, getservbyname and inet_ntoa live in storage of the calling
// thread and stay valid until its next call of the same function.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "address_text.h"
#include "byte_order.h"
#include "errors.h"
#include "functions.h"
#include "socket_access.h"

namespace kvt::ws2 {
namespace {

constexpr size_t kMaxAddresses = 35;
constexpr size_t kMaxName = 256;

struct HostStorage {
    ws_hostent entry;
    char name[kMaxName];
    // Left as a single null pointer by each reset, so every entry has an empty alias list.
    char* aliases[1];
    // One slot more than kMaxAddresses, so even a full list ends with a null pointer.
    char* address_list[kMaxAddresses + 1];
    uint32_t addresses[kMaxAddresses];
};

struct ServiceStorage {
    ws_servent entry;
    char name[kMaxName];
    char protocol[32];
    char* aliases[1];
};

thread_local HostStorage host_storage;
thread_local ServiceStorage service_storage;
thread_local char address_text[16];

// A name longer than 255 bytes is cut to 255 bytes and still terminated.
void copy_cut(const char* text, char (&out)[kMaxName]) {
    const size_t length = std::min(std::strlen(text), kMaxName - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Maps the resolver's errno to the platform's resolver errors. Any other value becomes
// WSANO_RECOVERY.
int resolve_error(int error) {
    switch (error) {
        case ENOENT:
            return WSAHOST_NOT_FOUND;
        case EAGAIN:
            return WSATRY_AGAIN;
        case ENODATA:
            return WSANO_DATA;
        case ENOMEM:
            return WSAENOBUFS;
        default:
            return WSANO_RECOVERY;
    }
}

ws_hostent* host_entry(const char* name, const uint32_t* addresses, size_t count) {
    HostStorage& storage = host_storage;
    storage = HostStorage{};  // cleared whole: no bytes of an earlier answer remain
    copy_cut(name, storage.name);
    for (size_t i = 0; i < count; ++i) {
        storage.addresses[i] = addresses[i];
        // Each list entry points at this thread's copy of the address, so the caller's array need
        // not outlive the call.
        storage.address_list[i] = reinterpret_cast<char*>(&storage.addresses[i]);
    }
    storage.entry.h_name = storage.name;
    storage.entry.h_aliases = storage.aliases;
    storage.entry.h_addrtype = WS_AF_INET;
    storage.entry.h_length = 4;
    storage.entry.h_addr_list = storage.address_list;
    return &storage.entry;
}

}  // namespace

struct ws_hostent* gethostbyname_impl(const char* name) {
    if (!started()) {
        set_last_error(WSANOTINITIALISED);
        return nullptr;
    }
    char own_name[kMaxName];
    if (name == nullptr || name[0] == '\0') {  // the local machine, as on the platform
        if (kvt_host_name(own_name, sizeof own_name) < 0) {
            set_last_error(WSANO_RECOVERY);
            return nullptr;
        }
        // own_name is on this stack frame, but host_entry copies it before the function returns.
        name = own_name;
    }
    uint32_t address = 0;
    if (parse_ipv4(name, &address)) return host_entry(name, &address, 1);  // no look-up for an address text
    uint32_t addresses[kMaxAddresses];
    char canonical[kMaxName];
    // No more than kMaxAddresses addresses are asked for, which host_entry's fixed arrays can
    // hold. The canonical name, not the name asked for, becomes h_name.
    const int count = kvt_resolve_ipv4(name, addresses, kMaxAddresses, canonical, sizeof canonical);
    if (count < 0) {
        set_last_error(resolve_error(-count));
        return nullptr;
    }
    return host_entry(canonical, addresses, static_cast<size_t>(count));
}

int gethostname_impl(char* name, int namelen) {
    if (!started()) return fail(WSANOTINITIALISED);
    if (name == nullptr || namelen <= 0) return fail(WSAEFAULT);
    const int result = kvt_host_name(name, static_cast<size_t>(namelen));
    // A buffer too small for the name, or one that cannot be written, is WSAEFAULT. Any other
    // failure is reported as the network being down.
    if (result == -ENAMETOOLONG || result == -EFAULT) return fail(WSAEFAULT);
    if (result < 0) return fail(WSAENETDOWN);
    return 0;
}

struct ws_servent* getservbyname_impl(const char* name, const char* proto) {
    if (!started()) {
        set_last_error(WSANOTINITIALISED);
        return nullptr;
    }
    if (name == nullptr) {
        set_last_error(WSAEFAULT);
        return nullptr;
    }
    ServiceStorage& storage = service_storage;
    // Cleared on each call, which also leaves the alias list as a single null pointer.
    storage = ServiceStorage{};
    uint16_t port = 0;
    if (kvt_service_port(name, proto, &port, storage.name, sizeof storage.name, storage.protocol,
                         sizeof storage.protocol) != 0) {
        set_last_error(WSANO_DATA);
        return nullptr;
    }
    storage.entry.s_name = storage.name;
    storage.entry.s_aliases = storage.aliases;
    storage.entry.s_proto = storage.protocol;
    // The port is swapped into network order. For example, 80 (0x0050) is stored as 0x5000 on a
    // little-endian machine.
    storage.entry.s_port = static_cast<int16_t>(swap_network16(port));
    return &storage.entry;
}

u_long inet_addr_impl(const char* text) {
    uint32_t address = 0;
    // Example: '127.1' parses to 0x7F000001 in host order and is returned in network order. Null
    // or unparsable text gives INADDR_NONE.
    return parse_ipv4(text, &address) ? address : WS_INADDR_NONE;
}

char* inet_ntoa_impl(struct ws_in_addr address) {
    format_ipv4(address.s_addr, address_text);
    return address_text;
}

u_short htons_impl(u_short value) {
    return swap_network16(value);
}

u_short ntohs_impl(u_short value) {
    // The same swap as htons: exchanging the two bytes is its own inverse, and on a big-endian
    // machine both calls return the value unchanged.
    return swap_network16(value);
}

u_long ntohl_impl(u_long value) {
    return swap_network32(value);
}

}  // namespace kvt::ws2
