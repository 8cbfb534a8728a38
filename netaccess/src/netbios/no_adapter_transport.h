// The NetBIOS transport of a machine without a NetBIOS adapter: the adapter
// table has no valid entry, so every selection is refused with 35 (invalid
// adapter number), registering a name reports that no adapter is selected
// (-3035), and every primitive on an adapter reports 35. It never reports
// success for something it did not do.
#pragma once

#include "netbios/netbios_transport.h"

namespace netvan {

class NoAdapterTransport final : public NetbiosTransport {
  public:
    std::int32_t selectAdapter(std::uint8_t adapter) override;
    std::int32_t addName(const char* localName) override;
    std::int32_t deleteName() override;
    std::int32_t findName(const char* name, void* buffer, std::uint32_t length) override;
    std::int32_t call(const char* deviceName, std::int32_t& session) override;
    std::int32_t hangUp(std::uint8_t session) override;
    std::int32_t cancelSession(std::uint8_t session, const char* deviceName) override;
    std::int32_t getStatus(const char* deviceName, void* record) override;
    std::int32_t request(const NetbiosRequest& request) override;
    std::int32_t send(std::uint8_t session, const void* data, std::uint32_t length) override;
    std::int32_t search(KLTCP_SEARCH_ENTRY* entries, std::int32_t maxCount) override;
    std::int32_t receive(std::uint8_t session, void* buffer, std::uint32_t length, std::uint32_t& received,
                         int attempts) override;
};

}  // namespace netvan
