// Exports: channel streaming registration on a command connection, and the
// UDP port of a registration.
#include <kltcp20.h>

#include <charconv>

#include "exports/export_guard.h"
#include "files/on_connection.h"
#include "lifecycle/device_link.h"
#include "streaming/connect_parameters.h"
#include "streaming/streaming_commands.h"

extern "C" KLTCP_API int32_t KLTCP_ACTActivate(uint32_t connection, uint32_t* port, uint32_t* mode) {
    // Both pointers are checked before the connection is used, and activate receives them as *port
    // and *mode.
    if (port == nullptr || mode == nullptr) return KLTCP_ERR_NULLARG;
    return kltcp::onConnection(connection, [&](auto& link) { return kltcp::activate(link, *port, *mode); });
}

extern "C" KLTCP_API int32_t KLTCP_ACTRegisterChannelList(uint32_t connection, uint16_t value,
                                                          const void* channelList) {
    if (channelList == nullptr) return KLTCP_ERR_NULLARG;
    // The channel list is only checked for null here; its layout and length are left to
    // registerChannelList.
    return kltcp::onConnection(
        connection, [&](auto& link) { return kltcp::registerChannelList(link, value, channelList); });
}

extern "C" KLTCP_API int32_t KLTCP_ACTRegisterPVVarList(uint32_t connection, uint16_t value,
                                                        const uint32_t* pvList) {
    if (pvList == nullptr) return KLTCP_ERR_NULLARG;
    return kltcp::onConnection(
        connection, [&](auto& link) { return kltcp::registerProcessVariables(link, value, pvList); });
}

extern "C" KLTCP_API int32_t KLTCP_ACTRequestPseudoChannelOnce(uint32_t connection, uint16_t channel) {
    return kltcp::onConnection(connection,
                               [&](auto& link) { return kltcp::requestPseudoChannelOnce(link, channel); });
}

extern "C" KLTCP_API int32_t KLTCP_GetAttachID(uint32_t connection, KLTCP_ATTACH_ANSWER* answer,
                                               uint32_t value, const char* text) {
    if (answer == nullptr) return KLTCP_ERR_NULLARG;
    return kltcp::onConnection(connection,
                               [&](auto& link) { return kltcp::getAttachId(link, *answer, value, text); });
}

extern "C" KLTCP_API int32_t KLTCP_ACTGetConnectParameters(uint32_t connection, char* address,
                                                           uint32_t addressSize, char* port,
                                                           uint32_t portSize, char* attachText,
                                                           uint32_t attachTextSize, char* extra,
                                                           uint32_t extraSize, uint32_t* filled) {
    // Each caller buffer is paired with its size, so getConnectParameters can bound every write.
    // filled goes on as it came, null or not.
    const kltcp::ConnectParameterOuts outs{.address = {address, addressSize},
                                           .port = {port, portSize},
                                           .attachText = {attachText, attachTextSize},
                                           .extra = {extra, extraSize},
                                           .filled = filled};
    return kltcp::onConnection(connection, [&](auto& link) {
        // The peer address is fetched through the public KLTCP_GetPeerIP for the same connection,
        // so that lookup runs inside its own export boundary.
        return kltcp::getConnectParameters(
            link, [connection](char* text) { return KLTCP_GetPeerIP(connection, text); }, outs);
    });
}

extern "C" KLTCP_API void KLTCP_GetRegisteredPort(uint32_t registration, char* text) {
    if (text == nullptr) return;
    // The text holds "0" before anything else happens, so it still reads "0" when the body inside
    // guarded fails.
    text[0] = '0';
    text[1] = '\0';
    kltcp::guarded([&]() -> int32_t {
        // to_chars gets five bytes, the width of 65535. For port 8080 it writes four digits and
        // the terminator lands at text[4]; the largest port puts it at text[5].
        const uint16_t port = kltcp::DeviceLink::instance().net().portOf(registration);
        // "65535" and the terminator at most.
        char* end = std::to_chars(text, text + 5, port).ptr;
        *end = '\0';
        // The status is dropped because the export returns nothing, so the "0" written above is
        // all a failure leaves.
        return KLTCP_OK;
    });
}
