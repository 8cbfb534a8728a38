// Which interfaces an older device supports and which one is active.
#include <kltcp20_status.h>

#include <string>

#include "admin/admin_data.h"
#include "admin/file_entries.h"
#include "admin/network_entries.h"
#include "admin/small_files.h"

namespace kltcp::admin {

// supported becomes 3 when the PPP support file can be read and 1 when it is not found. Any other
// failure returns its code with supported 0 and active untouched.
std::int32_t supportedAndActiveInterface(const AdminLink& link, std::uint16_t& supported,
                                         std::uint16_t& active) {
    constexpr std::uint16_t Lan = 1, Ppp = 2, LanAndPpp = 3;
    std::int32_t code = accessSmallFile(link, SmallFileMode::Read, PppSupportFile);
    supported = code == KLTCP_OK ? LanAndPpp : code == KLTCP_ERR_NOTFOUND ? Lan : 0;
    if (supported == 0) return code;
    if (supported == Lan) {
        active = Lan;
        return KLTCP_OK;
    }
    std::string value;
    code = readEntry(link, pppActiveEntry(), value);
    // With PPP supported, the entry's presence means PPP, and its absence means LAN. Any other
    // failure sets active to 0 and returns the code.
    active = code == KLTCP_OK ? Ppp : code == KLTCP_ERR_NOTFOUND ? Lan : 0;
    return active == 0 ? code : KLTCP_OK;
}

}  // namespace kltcp::admin
