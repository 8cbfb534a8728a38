/*
 * Turns a status code into text for messages. Names from the table of both libraries' codes come
 * first, joined with "/" when one number has several. If no name matches, the code may be a
 * NetBIOS return code from 1 to 255 or a socket error encoded below 6600; otherwise it is reported
 * as "unnamed code".
 */
#include "status_names.h"

#include <netvan20.h>

#include <array>
#include <utility>

namespace kvt::tool {
namespace {

// Pairs each code's value with its own macro name as a string, so a table entry cannot spell a
// name differently from its definition.
#define KVT_CODE(name) std::pair<int32_t, const char*>{name, #name}

// Both tables in one; the device link's name first where a number has two.
constexpr std::array kNamedCodes{
    KVT_CODE(KLTCP_OK),
    KVT_CODE(KLTCP_ERR_NOMEM),
    KVT_CODE(KLTCP_ERR_ANSWER),
    KVT_CODE(KLTCP_ERR_SYNC),
    KVT_CODE(KLTCP_ERR_RANGE),
    KVT_CODE(KLTCP_ERR_BUFSIZE),
    KVT_CODE(KLTCP_ERR_NULLARG),
    KVT_CODE(KLTCP_ERR_FILEOPEN),
    KVT_CODE(KLTCP_ERR_FILEREAD),
    KVT_CODE(KLTCP_ERR_NORACK),
    KVT_CODE(KLTCP_END_OF_FILE),
    KVT_CODE(KLTCP_ERR_TOOLONG),
    KVT_CODE(KLTCP_ERR_TIMEOUT),
    KVT_CODE(KLTCP_MORE_DATA),
    KVT_CODE(KLTCP_ERR_UNRESOLVED),
    KVT_CODE(KLTCP_ERR_VERSION),
    KVT_CODE(KLTCP_ERR_PARTIAL),
    KVT_CODE(KLTCP_ERR_NOPORT),
    KVT_CODE(KLTCP_ERR_EMPTYREAD),
    KVT_CODE(KLTCP_MORE_CHUNKS),
    KVT_CODE(KLTCP_ERR_NOTSTARTED),
    KVT_CODE(KLTCP_ERR_NOTLITERAL),
    KVT_CODE(KLTCP_ERR_NOREG),
    KVT_CODE(KLTCP_ERR_NOTFOUND),
    KVT_CODE(KLTCP_ERR_MISMATCH),
    KVT_CODE(KLTCP_ERR_MASK),
    KVT_CODE(KLTCP_ERR_ARG),
    KVT_CODE(KLTCP_ERR_BADREPLY),
    KVT_CODE(KLTCP_ERR_CONNTIMEOUT),
    KVT_CODE(KLTCP_ERR_ADDRCLASS),
    KVT_CODE(KLTCP_ERR_HOSTPART),
    KVT_CODE(KLTCP_ERR_CHALLENGEVER),
    KVT_CODE(KLTCP_ERR_LOGIN),
    KVT_CODE(KLTCP_ERR_NOTSOCK),
    KVT_CODE(KLTCP_ERR_CLOSED),
    KVT_CODE(KLTCP_ERR_NOSOCKETLIB),
    KVT_CODE(ETHER_ERR_ARG),
    KVT_CODE(ETHER_ERR_NOSTART),
    KVT_CODE(ETHER_ERR_TUNNELADDR_SIZE),
    KVT_CODE(ETHER_ERR_TUNNELADDR),
    KVT_CODE(ETHER_ERR_FLASH),
    KVT_CODE(ETHER_ERR_NOADAPTER),
    KVT_CODE(ETHER_ERR_FRAME),
    KVT_CODE(ETHER_ERR_REFUSED),
    KVT_CODE(ETHER_ERR_BLOCKERROR),
    KVT_CODE(ETHER_ERR_VERIFY),
    KVT_CODE(ETHER_ERR_NOTCOMPARABLE),
    KVT_CODE(ETHER_ERR_VERSION),
};

#undef KVT_CODE

// The lowest socket error number that the device link turns into a code.
constexpr int32_t kFirstSocketError = 10000;

}  // namespace

std::string statusName(int32_t status) {
    std::string names;
    // Scans the whole table instead of stopping at the first match, so every name of a shared
    // number is collected in table order.
    for (const auto& [code, name] : kNamedCodes) {
        if (code != status) continue;
        if (!names.empty()) names += '/';
        names += name;
    }
    if (!names.empty()) return names;
    if (status >= 1 && status <= 255) return "NetBIOS return code " + std::to_string(status);
    // Socket error n arrives as 6600 - n.
    const int64_t socketError = 6600 - static_cast<int64_t>(status);
    if (socketError >= kFirstSocketError && socketError < kFirstSocketError + 1000)
        return "socket error " + std::to_string(socketError);
    return "unnamed code";
}

}  // namespace kvt::tool
