// The names of the libraries' status codes, for messages that show a code.
#ifndef KVT_STATUS_NAMES_H
#define KVT_STATUS_NAMES_H

#include <cstdint>
#include <string>

namespace kvt::tool {

// "KLTCP_ERR_TIMEOUT"; codes that both libraries define under their own
// names give both ("KLTCP_ERR_ANSWER/ETHER_ERR_ARG"); platform socket errors
// "socket error 10061"; NetBIOS return codes "NetBIOS return code 35";
// codes without a name "unnamed code".
std::string statusName(int32_t status);

}  // namespace kvt::tool

#endif
