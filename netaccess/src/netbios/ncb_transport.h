// The NetBIOS transport over a control-block entry point (the platform's
// Netbios, or a scripted one in tests): the adapter table, the letter suffix
// of the local name, sessions, the request table and the datagram exchanges.
#pragma once

#include <memory>

#include "netbios/adapter_table.h"
#include "netbios/datagram_exchanges.h"
#include "netbios/ncb_primitives.h"
#include "netbios/netbios_transport.h"

namespace netvan::nb {

class NcbTransport final : public NetbiosTransport {
  public:
    explicit NcbTransport(NcbEntry entry);

    // Builds the adapter table (at load); true when an adapter is valid.
    bool buildAdapters();

    std::int32_t selectAdapter(std::uint8_t adapter) override;
    std::int32_t addName(const char* localName) override;
    std::int32_t deleteName() override;
    std::int32_t findName(const char* name, void* buffer, std::uint32_t length) override;
    std::int32_t call(const char* deviceName, std::int32_t& session) override;
    std::int32_t hangUp(std::uint8_t session) override;
    std::int32_t cancelSession(std::uint8_t session, const char* deviceName) override;
    std::int32_t getStatus(const char* deviceName, void* record) override;
    std::int32_t request(const NetbiosRequest& request) override;
    std::int32_t search(KLTCP_SEARCH_ENTRY* entries, std::int32_t maxCount) override;
    std::int32_t send(std::uint8_t session, const void* data, std::uint32_t length) override;
    std::int32_t receive(std::uint8_t session, void* buffer, std::uint32_t length, std::uint32_t& received,
                         int attempts) override;

  private:
    NcbPrimitives primitives_;
    AdapterTable adapters_;
    DatagramExchanges datagrams_;
};

// The transport over the platform's entry point with its adapter table
// built; none when no adapter is valid (the transport without adapters then
// stays the process's).
std::unique_ptr<NetbiosTransport> platformTransport();

}  // namespace netvan::nb
