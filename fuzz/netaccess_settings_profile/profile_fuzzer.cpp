// A device's stored profile text as read back from the store: the password,
// the resolver text, taking a resolver text, and the tunnel value. Besides
// not crashing: a tunnel value that set tunnel accepts must come back from
// the stored profile text exactly as it was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/device_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line names the device; the rest is the stored profile text.
    const std::size_t feed = input.find('\n');
    const std::string name(input.substr(0, feed == std::string_view::npos ? 0 : feed));
    const std::string_view text = feed == std::string_view::npos ? input : input.substr(feed + 1);

    netvan::DeviceSettings settings(name);
    settings.profile().readText(text);
    settings.password();
    netvan::DeviceSettings copy(name);
    copy.takeResolverText(settings.resolverText());
    copy.resolverText();
    settings.takeResolverText(std::string(text));
    settings.resolverText();

    KvtXmlRpc::XmlRpcVariant tunnel;
    if (settings.tunnel(tunnel)) {
        netvan::DeviceSettings again(name);
        if (again.setTunnel(tunnel)) {
            const std::string stored = again.profile().getValue(netvan::kTunnelSection, netvan::kTunnelKey);
            netvan::DeviceSettings reread(name);
            reread.profile().readText(std::string_view(again.profile().writeText()));
            if (reread.profile().getValue(netvan::kTunnelSection, netvan::kTunnelKey) != stored) std::abort();
            KvtXmlRpc::XmlRpcVariant value;
            if (!reread.tunnel(value)) std::abort();
        }
    }
    return 0;
}
