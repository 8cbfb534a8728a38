/* Netvan20, the network access library: sessions, channel data streaming,
 * XML-RPC calls, descriptions, passwords, tunnel, firmware and NetBIOS over
 * the device link. Flat C exports; status codes below 0 and above -10000 are
 * errors. */
#ifndef NETVAN20_H
#define NETVAN20_H

#include <stdint.h>

#include "netvan20_channels.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(NETVAN20_BUILD)
#define NETVAN20_API __attribute__((visibility("default")))
#else
#define NETVAN20_API
#endif

/* Called by the device link before it closes a connection itself, so that the
 * session that used it is forgotten. Not for callers. */
NETVAN20_API int32_t Ether_ConnectionClosed(int32_t session);

#ifdef __cplusplus
}
#endif

#endif
