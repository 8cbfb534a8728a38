// The outside input of the remote access tunnel: settings XML text (from the
// caller or the saved record) and the address report the tunnel program
// writes. The first byte picks which one the rest is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tunnel/address_report.h"
#include "tunnel/remote_access_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        const auto address = netvan::canonicalDottedAddress(text.substr(0, netvan::kReportReadLimit));
        // An accepted address always fits the 16-byte device name buffer.
        if (address && address->size() >= 16) std::abort();
        return 0;
    }
    KvtXmlRpc::XmlRpcVariant settings;
    netvan::readRemoteAccessSettings(text, settings);
    netvan::TunnelCommand command;
    if (netvan::buildTunnelCommand(settings, "/p", command) == 0 && command.arguments.size() < 3) std::abort();
    return 0;
}
