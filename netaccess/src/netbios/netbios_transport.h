// The NetBIOS side of the dispatching exports: every export whose NetBIOS
// form runs (protocol selector other than 1, or a NetBIOS-only export) goes
// through this one interface. Results are NetBIOS return codes (1..255,
// positive, passed through) or the library's own status codes.
#pragma once

#include <kltcp20.h>

#include <array>
#include <cstdint>
#include <memory>

namespace netvan {

// NetBIOS return code for an adapter number that names no adapter.
inline constexpr std::int32_t kNetbiosInvalidAdapter = 35;

// One request on a NetBIOS session (the request codes of the reply frame
// table, e.g. 1 read value, 3 read block), with the export's further
// arguments as they were passed (pointers and integers widened).
struct NetbiosRequest {
    std::uint16_t code = 0;
    std::uint8_t session = 0;  // the low 8 bits of the caller's session
    std::array<std::uintptr_t, 6> args{};
};

class NetbiosTransport {
  public:
    virtual ~NetbiosTransport() = default;
    // Adapter selection of Ether_SetAdapter: 0, or 35 for an invalid adapter.
    virtual std::int32_t selectAdapter(std::uint8_t adapter) = 0;
    virtual std::int32_t addName(const char* localName) = 0;
    virtual std::int32_t deleteName() = 0;
    virtual std::int32_t findName(const char* name, void* buffer, std::uint32_t length) = 0;
    // Call to a device from the local name; 0 with the local session number
    // in `session`, else the NetBIOS return code.
    virtual std::int32_t call(const char* deviceName, std::int32_t& session) = 0;
    virtual std::int32_t hangUp(std::uint8_t session) = 0;
    // The cancel datagram for `session` to the device.
    virtual std::int32_t cancelSession(std::uint8_t session, const char* deviceName) = 0;
    // The status datagram (0x19) into a status record of the device link's
    // layout, or none.
    virtual std::int32_t getStatus(const char* deviceName, void* record) = 0;
    virtual std::int32_t request(const NetbiosRequest& request) = 0;
    // The group search: at most `maxCount` devices into `entries`; how many.
    virtual std::int32_t search(KLTCP_SEARCH_ENTRY* entries, std::int32_t maxCount) = 0;
    // Plain session sends of at most 1468 bytes each until `length` is sent.
    virtual std::int32_t send(std::uint8_t session, const void* data, std::uint32_t length) = 0;
    // A session receive of at most `length` bytes (at most 65535), repeated
    // while it times out, at most `attempts` times; `received` is what arrived.
    virtual std::int32_t receive(std::uint8_t session, void* buffer, std::uint32_t length, std::uint32_t& received,
                                 int attempts) = 0;
};

// The transport of the process.
NetbiosTransport& netbios();

// Replaces the transport (tests, and the NetBIOS request layer when it comes);
// returns the one it replaced. Not for use while exports run.
std::unique_ptr<NetbiosTransport> replaceNetbios(std::unique_ptr<NetbiosTransport> transport);

}  // namespace netvan
