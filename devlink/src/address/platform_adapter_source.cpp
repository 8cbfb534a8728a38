#include "address/platform_adapter_source.h"

#include <kvt/iphlpapi.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "lifecycle/immortal.h"

namespace kltcp {
namespace {

// The platform reports a buffer that is too small with ERROR_BUFFER_OVERFLOW
// (111) and the needed size.
// First try for the adapter list; larger sizes are rounded up to this step.
constexpr std::uint32_t AdapterBufferStart = 12800;
constexpr std::uint32_t AdapterBufferStep = 640;
// The list may grow between two calls; a few rounds are enough.
constexpr int AdapterBufferRounds = 8;

struct Buffer {
    explicit Buffer(std::uint32_t size) : bytes(new std::max_align_t[size / sizeof(std::max_align_t) + 1]) {}
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(bytes.get());
    }
    std::unique_ptr<std::max_align_t[]> bytes;
};

void appendTexts(const IP_ADDR_STRING* first, std::vector<std::string>& texts) {
    for (const IP_ADDR_STRING* item = first; item != nullptr; item = item->Next) {
        texts.emplace_back(item->IpAddress.String,
                           strnlen(item->IpAddress.String, sizeof item->IpAddress.String));
    }
}

// The DNS servers of the PC; nothing when the parameters cannot be read.
std::optional<std::vector<std::string>> readDnsServers() {
    std::uint32_t size = 0;
    if (GetNetworkParams(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return std::nullopt;
    Buffer buffer(size);
    if (GetNetworkParams(buffer.as<FIXED_INFO>(), &size) != ERROR_SUCCESS) return std::nullopt;
    std::vector<std::string> dnsServers;
    appendTexts(&buffer.as<FIXED_INFO>()->DnsServerList, dnsServers);
    return dnsServers;
}

std::optional<std::vector<Adapter>> readAdapters() {
    std::uint32_t size = AdapterBufferStart;
    auto buffer = std::make_unique<Buffer>(size);
    std::uint32_t result = GetAdaptersInfo(buffer->as<IP_ADAPTER_INFO>(), &size);
    for (int round = 0; result == ERROR_BUFFER_OVERFLOW && round < AdapterBufferRounds; ++round) {
        size = (size / AdapterBufferStep + 1) * AdapterBufferStep;
        buffer = std::make_unique<Buffer>(size);
        result = GetAdaptersInfo(buffer->as<IP_ADAPTER_INFO>(), &size);
    }
    if (result != ERROR_SUCCESS) return std::nullopt;

    std::vector<Adapter> adapters;
    for (const IP_ADAPTER_INFO* info = buffer->as<IP_ADAPTER_INFO>(); info != nullptr; info = info->Next) {
        Adapter adapter;
        adapter.dhcp = info->DhcpEnabled != 0;
        adapter.name.assign(info->AdapterName, strnlen(info->AdapterName, sizeof info->AdapterName));
        for (const IP_ADDR_STRING* item = &info->IpAddressList; item != nullptr; item = item->Next) {
            adapter.addresses.push_back(
                {std::string(item->IpAddress.String,
                             strnlen(item->IpAddress.String, sizeof item->IpAddress.String)),
                 std::string(item->IpMask.String, strnlen(item->IpMask.String, sizeof item->IpMask.String))});
        }
        appendTexts(&info->GatewayList, adapter.gateways);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

class PlatformAdapterSource final : public AdapterSource {
  public:
    std::optional<NetworkSnapshot> read() override {
        auto dnsServers = readDnsServers();
        if (!dnsServers) return std::nullopt;
        auto adapters = readAdapters();
        if (!adapters) return std::nullopt;
        return NetworkSnapshot{std::move(*dnsServers), std::move(*adapters)};
    }
};

}  // namespace

AdapterSource& platformAdapterSource() {
    // Never destroyed: the address monitor may read it while the process exits.
    static Immortal<PlatformAdapterSource> source;
    return source.get();
}

}  // namespace kltcp
