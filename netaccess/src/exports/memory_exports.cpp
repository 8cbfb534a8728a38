// Exports: device memory, values, blocks, FIFO, cluster and rack log-in.
#include <netvan20.h>

#include <cstdint>

#include "frame/dispatch.h"

using netvan::connectionOf;
using netvan::dispatch;
using netvan::netbiosRequest;

namespace {

// Last argument of KLTCP_WriteBlock, telling which kind of write it is. The NetBIOS forms tell
// these apart by request code instead: 0x04 for word and double-word blocks, 0x17 for global
// flash.
enum WriteMode : std::uint32_t { Memory = 1, GlobalFlash = 2, DoubleWords = 3 };

}  // namespace

extern "C" NETVAN20_API int32_t Ether_ReadValue(int32_t session, uint32_t address, uint16_t* value) {
    // Each export here hands dispatch both forms: a KLTCP call on the session's connection and a
    // NetBIOS request with the same arguments.
    return dispatch([&] { return KLTCP_ReadValue(connectionOf(session), address, value); },
                    netbiosRequest(0x01, session, address, value));
}

extern "C" NETVAN20_API int32_t Ether_WriteValue(int32_t session, uint32_t address, uint16_t value) {
    return dispatch([&] { return KLTCP_WriteValue(connectionOf(session), address, value); },
                    netbiosRequest(0x02, session, address, value));
}

extern "C" NETVAN20_API int32_t Ether_ReadBlock(int32_t session, uint32_t address, uint16_t* buffer, uint32_t words) {
    return dispatch([&] { return KLTCP_ReadBlock(connectionOf(session), address, buffer, words); },
                    netbiosRequest(0x03, session, address, buffer, words));
}

extern "C" NETVAN20_API int32_t Ether_WriteBlock(int32_t session, uint32_t address, const uint16_t* data,
                                                 uint32_t words) {
    // Memory mode marks a plain word block write. The NetBIOS request 0x04 carries the same words.
    return dispatch([&] { return KLTCP_WriteBlock(connectionOf(session), address, data, words, Memory); },
                    netbiosRequest(0x04, session, address, data, words));
}

extern "C" NETVAN20_API int32_t Ether_WriteDWordBlock(int32_t session, uint32_t address, const uint32_t* data,
                                                      uint32_t count) {
    // Twice the count must still fit the word count (both transports send words).
    if (count > UINT32_MAX / 2) return ETHER_ERR_RANGE;
    // The limit 0x7FFFFFFF doubles to 0xFFFFFFFE words. A count of 0x80000000 would wrap to 0
    // words.
    return dispatch(
        [&] {
            // The double words are sent as twice as many 16-bit words from the same memory, with
            // DoubleWords mode set only on the TCP/IP form.
            return KLTCP_WriteBlock(connectionOf(session), address, reinterpret_cast<const uint16_t*>(data),
                                    count * 2, DoubleWords);
        },
        netbiosRequest(0x04, session, address, data, count * 2));
}

extern "C" NETVAN20_API int32_t Ether_WriteGlobalFlash(int32_t session, uint32_t address, const uint16_t* data,
                                                       uint32_t words) {
    return dispatch([&] { return KLTCP_WriteBlock(connectionOf(session), address, data, words, GlobalFlash); },
                    netbiosRequest(0x17, session, address, data, words));
}

extern "C" NETVAN20_API int32_t Ether_ReadDWordBlock(int32_t session, uint32_t address, uint32_t* buffer,
                                                     uint32_t count) {
    // Unlike the write, the count passes through undoubled on both forms.
    return dispatch([&] { return KLTCP_ReadDWordBlock(connectionOf(session), address, buffer, count); },
                    netbiosRequest(0x22, session, address, buffer, count));
}

extern "C" NETVAN20_API int32_t Ether_WriteArbiterBlock(int32_t session, uint32_t address, const void* data,
                                                        uint32_t length) {
    // The length and data pointer pass through to both forms as given.
    return dispatch([&] { return KLTCP_WriteArbiterBlock(connectionOf(session), address, data, length); },
                    netbiosRequest(0x10, session, address, data, length));
}

extern "C" NETVAN20_API int32_t Ether_GetFifoHeader(int32_t session, uint32_t address, void* firstPart,
                                                    void* secondPart, uint16_t selector) {
    // Both header output buffers and the selector are passed unchanged to whichever form runs.
    return dispatch(
        [&] { return KLTCP_GetFifoHeader(connectionOf(session), address, firstPart, secondPart, selector); },
        netbiosRequest(0x11, session, address, firstPart, secondPart, selector));
}

extern "C" NETVAN20_API int32_t Ether_GetHDCluster(int32_t session, uint32_t* cluster, uint32_t* count,
                                                   void* buffer) {
    // cluster and count are pointers, passed through to both forms.
    return dispatch([&] { return KLTCP_GetHDCluster(connectionOf(session), cluster, count, buffer); },
                    netbiosRequest(0x1A, session, cluster, count, buffer));
}

extern "C" NETVAN20_API int32_t Ether_RackLogIn(int32_t session, const char* rackName) {
    // The rack name pointer is passed on without a null check.
    return dispatch([&] { return KLTCP_RackLogIn(connectionOf(session), rackName); },
                    netbiosRequest(0x1C, session, rackName));
}
