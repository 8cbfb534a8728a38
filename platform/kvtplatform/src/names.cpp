// Host name, host-name resolution (IPv4) and service names.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "kvt/posix_net.h"

namespace {

// Copies `text` into `out`, cut to fit `size` bytes with the terminator.
void copy_cut(const char* text, char* out, size_t size) {
    // An empty destination or a zero size writes nothing. Otherwise at most size - 1 bytes are
    // copied, so the terminator always fits; an 11-byte text with size 8 gives 7 bytes and a NUL.
    if (out == nullptr || size == 0) return;
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Maps getaddrinfo's EAI_* codes to negative errno values, and any code not listed becomes -EIO.
// For EAI_SYSTEM it passes errno on, which kvt_resolve_ipv4 clears before the call so that an
// older errno value is not reported.
int resolve_error(int code) {
    switch (code) {
        case EAI_NONAME:
            return -ENOENT;
        case EAI_AGAIN:
            return -EAGAIN;
        case EAI_NODATA:
        case EAI_ADDRFAMILY:
            return -ENODATA;
        case EAI_MEMORY:
            return -ENOMEM;
        case EAI_SYSTEM:
            return errno != 0 ? -errno : -EIO;
        default:
            return -EIO;
    }
}

}  // namespace

// Unlike copy_cut, this never truncates. It returns the node name's length without the terminator,
// or a negative errno.
extern "C" int kvt_host_name(char* out, size_t size) {
    if (out == nullptr || size == 0) return -EFAULT;
    utsname names{};
    if (uname(&names) != 0) return -errno;
    const size_t length = std::strlen(names.nodename);
    // A 10-byte node name needs size 11 or more; size 10 gives -ENAMETOOLONG and leaves out
    // untouched.
    if (length + 1 > size) return -ENAMETOOLONG;
    std::memcpy(out, names.nodename, length + 1);
    return static_cast<int>(length);
}

// Resolves `name` to unique IPv4 addresses in network order, in the resolver's order, and copies a
// canonical name. It returns the number of addresses stored or a negative errno.
extern "C" int kvt_resolve_ipv4(const char* name, uint32_t* addresses_net, size_t capacity, char* canonical,
                                size_t canonical_size) {
    // A null address array is accepted only with capacity 0. Such a call fills only the canonical
    // name and then returns -ENODATA, since no address is stored.
    if (name == nullptr || (addresses_net == nullptr && capacity > 0)) return -EFAULT;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    errno = 0;
    const int code = getaddrinfo(name, nullptr, &hints, &found);
    if (code != 0) return resolve_error(code);
    size_t count = 0;
    // The walk stops once `capacity` addresses are stored. Entries of another family, or with an
    // address length too short for sockaddr_in, are skipped.
    for (const addrinfo* entry = found; entry != nullptr && count < capacity; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        // A linear search over the addresses stored so far drops repeats, so each address appears
        // once.
        if (std::find(addresses_net, addresses_net + count, address) == addresses_net + count) {
            addresses_net[count++] = address;
        }
    }
    // The canonical name comes from the first entry only; when it has none, the queried name is
    // echoed back. A null `canonical` buffer is ignored by copy_cut.
    copy_cut(found != nullptr && found->ai_canonname != nullptr ? found->ai_canonname : name, canonical,
             canonical_size);
    freeaddrinfo(found);
    // When entries were found but none was stored, the result is -ENODATA rather than 0.
    return count > 0 ? static_cast<int>(count) : -ENODATA;
}

// Looks up a service by name and, when `proto` is given, by protocol. It returns the port in host
// order and copies the official name and protocol when those buffers are given.
extern "C" int kvt_service_port(const char* name, const char* proto, uint16_t* port, char* official,
                                size_t official_size, char* protocol, size_t protocol_size) {
    if (name == nullptr || port == nullptr) return -EFAULT;
    try {
        servent entry{};
        servent* found = nullptr;
        // The scratch buffer starts at 1024 bytes and doubles on ERANGE: 1024, 2048, and so on up
        // to 65536. An ERANGE at 65536 is not retried and ends as -ENOENT.
        std::vector<char> scratch(1024);
        for (;;) {
            const int code = getservbyname_r(name, proto, &entry, scratch.data(), scratch.size(), &found);
            if (code == ERANGE && scratch.size() < 65536) {
                scratch.resize(scratch.size() * 2);
                continue;
            }
            // Any other error, or a lookup that finds no entry, is reported as -ENOENT.
            if (code != 0 || found == nullptr) return -ENOENT;
            break;
        }
        *port = __builtin_bswap16(static_cast<uint16_t>(found->s_port));  // s_port is in network order
        copy_cut(found->s_name, official, official_size);
        copy_cut(found->s_proto, protocol, protocol_size);
        return 0;
    } catch (...) {
        // The vector's allocation, or its growth, can throw; that failure is reported as -ENOMEM.
        return -ENOMEM;
    }
}
