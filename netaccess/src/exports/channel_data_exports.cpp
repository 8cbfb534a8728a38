// The channel data exports: the session set of user classes 32 and 64, the
// engine of a TCP/IP session, and the direct receive.
#include <kltcp20.h>

#include <algorithm>
#include <memory>

#include "channel_data/channel_data_engine.h"
#include "channel_data/direct_receive.h"
#include "directory/device_directory.h"
#include "frame/dispatch.h"
#include "frame/export_guard.h"
#include "frame/process_state.h"
#include "netvan20.h"
#include "sessions/session_set.h"

namespace netvan {
namespace {

// Type 47 makes Ether_ReceiveChannelData take the direct receive path even in TCP/IP mode. Type 1
// returns 0 without retrieving, and in the Ex form it releases the direct receive.
constexpr uint16_t kDirectType = 47;
constexpr uint16_t kNothingType = 1;
// The channel synchronised after a list registration, and the pseudo channel requested in
// session-set mode.
constexpr uint16_t kSyncChannel = 60002;
// Ether_SendCommand treats a 6-byte message as a stop when its little-endian word at byte 0 is 44
// and its word at byte 4 is 4.
constexpr uint16_t kStopCommand = 44;
constexpr uint16_t kStopValue = 4;

// The engine is looked up in the directory on each call. Holding the shared_ptr keeps it alive for
// the rest of the export even if another thread detaches it from the entry.
std::shared_ptr<ChannelDataEngine> engineOf(int32_t session) { return deviceDirectory().channelEngineOf(session); }

// A channel list starts with a little-endian 16-bit count of channels.
uint16_t channelCount(const void* list) { return le16(list); }

constexpr uint32_t kNetbiosChunk = 1468;
constexpr int kNetbiosReceiveAttempts = 3;  // while the receive times out
constexpr int32_t kNetbiosIncomplete = 6;

// Frame bytes from a NetBIOS session, at most one chunk per receive. A
// message longer than the bytes asked for hands over its first part (6, the
// rest follows with the next receive), which is what the frame loop wants.
FrameChunkReader netbiosChunkReader(int32_t session) {
    // Only the low byte of the session is the NetBIOS session number, so session 0x105 uses
    // session 5. A request for 4000 bytes asks for at most 1468.
    return [session](uint8_t* at, uint32_t want, uint32_t& got) -> int32_t {
        const int32_t r = netbios().receive(static_cast<uint8_t>(session & 0xFF), at, std::min(want, kNetbiosChunk),
                                            got, kNetbiosReceiveAttempts);
        // The incomplete result becomes 0, so the frame loop takes the part it got as a success
        // and asks again for the rest.
        return r == kNetbiosIncomplete ? 0 : r;
    };
}

}  // namespace
}  // namespace netvan

using netvan::connectionOf;
using netvan::engineOf;
using netvan::guarded;
using netvan::sessionSet;
using netvan::sessionSetUser;
using netvan::tcpIpSelected;

// info must hold two values. In session-set mode they are 1 and membership of the set. Otherwise
// TCP/IP gives 1 and whether an engine is attached, and NetBIOS gives 0 and 0.
extern "C" NETVAN20_API int32_t Ether_ACTGetInfo(int32_t session, uint32_t* info) {
    if (!info) return ETHER_ERR_NULLARG;
    return guarded([&]() -> int32_t {
        if (sessionSetUser()) {
            info[0] = 1;
            info[1] = sessionSet().contains(session) ? 1 : 0;
            return 0;
        }
        info[0] = info[1] = 0;
        if (tcpIpSelected()) {
            info[0] = 1;
            info[1] = engineOf(session) ? 1 : 0;
        }
        return 0;
    });
}

// In session-set mode only the set changes. Otherwise the call is a no-op when an engine already
// exists. It needs the session's device from the directory to build one, and the engine's own
// result decides failure.
extern "C" NETVAN20_API int32_t Ether_ACTActivate(int32_t session, const void* parameters) {
    return guarded([&]() -> int32_t {
        if (sessionSetUser()) {
            sessionSet().add(session);
            return 0;
        }
        if (!parameters) return ETHER_ERR_NULLARG;
        if (!tcpIpSelected()) return ETHER_ERR_ARG;
        if (engineOf(session)) return 0;
        const auto device = netvan::deviceDirectory().deviceOf(session);
        if (!device) return ETHER_ERR_ARG;
        int32_t result = 0;
        auto engine = std::make_shared<netvan::ChannelDataEngine>(netvan::registration(), device->c_str(), session,
                                                                  result);
        if (netvan::isError(result)) return result;
        // attachEngine fails when the directory no longer holds the session, for instance after
        // Ether_ConnectionClosed ran since deviceOf. The new engine is then dropped.
        if (!netvan::deviceDirectory().attachEngine(session, std::move(engine))) return ETHER_ERR_ARG;
        return result;
    });
}

// Detaching sets the entry's engine to null. The result is 0 whether or not an engine was
// attached.
extern "C" NETVAN20_API int32_t Ether_ACTDeactivate(int32_t session) {
    return guarded([&]() -> int32_t {
        if (sessionSetUser()) {
            sessionSet().remove(session);
            return 0;
        }
        if (!tcpIpSelected()) return ETHER_ERR_ARG;
        if (engineOf(session)) netvan::deviceDirectory().attachEngine(session, nullptr);
        return 0;
    });
}

// A count of 0 forces mode 3. In the engine path, modes 2 and 3 are followed by a synchronise on
// 60002 and a purge against the same list. For example, an empty list registers, synchronises and
// purges.
extern "C" NETVAN20_API int32_t Ether_ACTRegisterChannelList(int32_t session, int32_t mode, const void* list) {
    if (!list) return ETHER_ERR_NULLARG;
    return guarded([&]() -> int32_t {
        const uint16_t count = netvan::channelCount(list);
        if (count == 0) mode = 3;
        if (count > ETHER_MAX_CHANNELS) return ETHER_ERR_RANGE;
        if (sessionSetUser()) {
            if (!sessionSet().contains(session)) return ETHER_ERR_ARG;
            return KLTCP_ACTRegisterChannelList(connectionOf(session), static_cast<uint16_t>(mode), list);
        }
        if (!tcpIpSelected()) return ETHER_ERR_ARG;
        const auto engine = engineOf(session);
        if (!engine) return ETHER_ERR_ARG;
        const int32_t r = engine->register_channels(static_cast<uint32_t>(mode), static_cast<const uint8_t*>(list));
        if (mode != 2 && mode != 3) return r;
        if (const int32_t s = engine->synchronise(netvan::kSyncChannel); s != 0) return s;
        return engine->purge_channels(static_cast<const uint8_t*>(list));
    });
}

// A first word of 0 forces mode 3. Both paths follow a successful registration with the
// synchronisation on 60002, and the first failure ends the call.
extern "C" NETVAN20_API int32_t Ether_ACTRegisterPVVarList(int32_t session, int32_t mode, const uint32_t* list) {
    if (!list) return ETHER_ERR_NULLARG;
    return guarded([&]() -> int32_t {
        if (list[0] == 0) mode = 3;
        if (sessionSetUser()) {
            if (!sessionSet().contains(session)) return ETHER_ERR_ARG;
            const int32_t r = KLTCP_ACTRegisterPVVarList(connectionOf(session), static_cast<uint16_t>(mode), list);
            if (r != 0) return r;
            return KLTCP_ACTRequestPseudoChannelOnce(connectionOf(session), netvan::kSyncChannel);
        }
        if (!tcpIpSelected()) return ETHER_ERR_ARG;
        const auto engine = engineOf(session);
        if (!engine) return ETHER_ERR_ARG;
        const int32_t r = engine->register_process_vars(static_cast<uint32_t>(mode), list);
        if (r != 0) return r;
        return engine->synchronise(netvan::kSyncChannel);
    });
}

// Session-set mode ignores channel and always requests 60002. The engine path uses the caller's
// channel, cut to 16 bits. NetBIOS mode, or no engine, gives 0.
extern "C" NETVAN20_API int32_t Ether_ACTSynchronisation(int32_t session, int32_t channel) {
    return guarded([&]() -> int32_t {
        if (sessionSetUser()) {
            if (!sessionSet().contains(session)) return ETHER_ERR_ARG;
            return KLTCP_ACTRequestPseudoChannelOnce(connectionOf(session), netvan::kSyncChannel);
        }
        if (!tcpIpSelected()) return 0;
        const auto engine = engineOf(session);
        return engine ? engine->synchronise(static_cast<uint16_t>(channel)) : 0;
    });
}

// An error in session-set or NetBIOS mode, but 0 when TCP/IP has no engine, so nothing is pending.
extern "C" NETVAN20_API int32_t Ether_ACTDiscardData(int32_t session) {
    return guarded([&]() -> int32_t {
        if (sessionSetUser() || !tcpIpSelected()) return ETHER_ERR_ARG;
        const auto engine = engineOf(session);
        return engine ? engine->discard() : 0;
    });
}

// Without an engine, or in NetBIOS mode, the writer is ignored and 0 returned.
extern "C" NETVAN20_API int32_t Ether_ACTAttachWriter(int32_t session, void* writer) {
    return guarded([&]() -> int32_t {
        if (sessionSetUser()) return ETHER_ERR_ARG;
        if (!tcpIpSelected()) return 0;
        const auto engine = engineOf(session);
        return engine ? engine->attach_writer(static_cast<ChannelDataWriter*>(writer)) : 0;
    });
}

extern "C" NETVAN20_API int32_t Ether_ACTAttachWriterFunctions(int32_t session,
                                                              const ETHER_CHANNEL_WRITER_FUNCTIONS* functions) {
    return guarded([&]() -> int32_t {
        if (sessionSetUser()) return ETHER_ERR_ARG;
        if (!tcpIpSelected()) return 0;
        const auto engine = engineOf(session);
        return engine ? engine->attach_writer(functions) : 0;
    });
}

extern "C" NETVAN20_API int32_t Ether_ACTSetChannelProperties(int32_t session, void* properties) {
    return guarded([&]() -> int32_t {
        if (sessionSetUser()) return ETHER_ERR_ARG;
        if (!tcpIpSelected()) return 0;
        const auto engine = engineOf(session);
        return engine ? engine->set_channel_properties(static_cast<ChannelProperties*>(properties)) : 0;
    });
}

// Session-set mode returns 0 without touching dataOut. A missing engine reports KLTCP_ERR_CLOSED.
// Type 1 gives 0 even with a null dataOut. The table is stored whenever retrieve set one, even
// when it returned an error. NetBIOS mode and type 47 go to the Ex form.
extern "C" NETVAN20_API int32_t Ether_ReceiveChannelData(int32_t session, int32_t typeWord, int32_t all,
                                                        const void** dataOut) {
    return guarded([&]() -> int32_t {
        if (sessionSetUser()) return 0;
        const auto type = static_cast<uint16_t>(typeWord);
        if (tcpIpSelected() && type != netvan::kDirectType) {
            const auto engine = engineOf(session);
            if (!engine) return KLTCP_ERR_CLOSED;
            if (type == netvan::kNothingType) return 0;
            if (!dataOut) return ETHER_ERR_NULLARG;
            const netvan::BlockDescriptor* table = nullptr;
            const int32_t r = engine->retrieve(&table, type, all);
            if (table) *dataOut = table;
            return r;
        }
        return Ether_ReceiveChannelDataEx(session, type, const_cast<void**>(dataOut));
    });
}

// Type 1 releases the direct receive before dataOut is checked. TCP/IP receives by session with
// the process transfer timeout, and NetBIOS through the chunk reader. dataOut is written only on
// 0.
NETVAN20_API int Ether_ReceiveChannelDataEx(int session, unsigned short type, void** dataOut) {
    return guarded([&]() -> int32_t {
        if (type == netvan::kNothingType) {
            netvan::releaseDirectReceive();
            return 0;
        }
        if (!dataOut) return ETHER_ERR_NULLARG;
        const void* table = nullptr;
        const uint32_t timeout = netvan::processState().transferTimeoutMs.load(std::memory_order_relaxed);
        const int32_t r = tcpIpSelected() ? netvan::receiveFrameDirect(session, timeout, &table)
                                          : netvan::receiveFrameDirect(netvan::netbiosChunkReader(session), &table);
        if (r == 0) *dataOut = const_cast<void*>(table);
        return r;
    });
}

// A stop command clears the engine's stopped marks before it is sent. Every message, stop or not,
// then goes out through Ether_Send.
extern "C" NETVAN20_API int32_t Ether_SendCommand(int32_t session, const void* message, uint32_t length) {
    if (!message) return ETHER_ERR_NULLARG;
    return guarded([&]() -> int32_t {
        if (length == 6 && tcpIpSelected() && netvan::le16(message) == netvan::kStopCommand &&
            netvan::le16(static_cast<const uint8_t*>(message) + 4) == netvan::kStopValue) {
            if (const auto engine = engineOf(session)) engine->clear_stopped_marks();
        }
        return Ether_Send(session, message, length);
    });
}
