// Exports: PAI commands, long names, reboot and reset, trigger and broadcast
// configuration, sends and command answers.
#include <netvan20.h>

#include <cstdint>

#include "frame/dispatch.h"

using netvan::connectionOf;
using netvan::dispatch;
using netvan::netbiosRequest;

namespace {

// Sixteen words are 32 bytes, so the long-name buffer needs 33 bytes for the terminator written
// after the flash read.
constexpr std::uint32_t kLongNameFlashAddress = 0x2000;
constexpr std::uint32_t kLongNameWords = 16;
constexpr std::uint16_t kFlashRead = 0x09;
// In Ether_GetDeviceName, mode 1 selects the device link's name query; any other mode reads the
// flash.
constexpr std::int32_t kNameFromDeviceLink = 1;
// Passed as the attempt count of the NetBIOS receive in Ether_ReceiveCmdAnswer.
constexpr int kAnswerAttempts = 3;            // while the receive times out
constexpr std::int32_t kMessageIncomplete = 6;  // NetBIOS: message incomplete
constexpr std::uint32_t kBroadcastCfgWords = 20;  // ten 32-bit values

// The long name from the device's flash (a NetBIOS flash read), terminated
// after its 32 bytes.
std::int32_t longNameFromFlash(std::int32_t session, char* longName) {
    if (longName == nullptr) return ETHER_ERR_NULLARG;
    const std::int32_t result =
        netvan::netbios().request(netbiosRequest(kFlashRead, session, kLongNameFlashAddress, longName, kLongNameWords));
    // The terminator is written whatever the flash read returned, so the buffer holds a 32-byte
    // string even after a failure.
    longName[2 * kLongNameWords] = '\0';
    return result;
}

// The device link record starts zeroed, and only these eight fields are copied over from the
// caller's command.
KLTCP_PAI_COMMAND packed(const ETHER_PAI_COMMAND& command) {
    KLTCP_PAI_COMMAND record{};
    record.wCommand = command.wCommand;
    record.hpwInpData = command.hpwInpData;
    record.dwInpDataLength = command.dwInpDataLength;
    record.dwInpGRAMAddr = command.dwInpGRAMAddr;
    record.hpwOutData = command.hpwOutData;
    record.dwOutDataLength = command.dwOutDataLength;
    record.dwOutGRAMAddr = command.dwOutGRAMAddr;
    record.dwQuitTimeout = command.dwQuitTimeout;
    return record;
}

}  // namespace

// The input data is first written to its GRAM address. A write result that is nonzero and above
// -10000 ends the call, so -5 is returned. A result of 0 or at or below -10000, such as -10001,
// goes on to the command.
extern "C" NETVAN20_API int32_t Ether_ExecPAICommand(int32_t session, ETHER_PAI_COMMAND* command) {
    if (command == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&]() -> int32_t {
        const std::int32_t written =
            Ether_WriteBlock(session, command->dwInpGRAMAddr, command->hpwInpData, command->dwInpDataLength);
        if (written != 0 && written > -10000) return written;
        KLTCP_PAI_COMMAND record = packed(*command);
        // NetBIOS request 0x27 gets both the packed record and the caller's command. Only the
        // TCP/IP path copies the output length back into the command.
        if (!netvan::tcpIpSelected()) return netvan::netbios().request(netbiosRequest(0x27, session, &record, command));
        const std::int32_t result = KLTCP_ExecPAICommand(connectionOf(session), &record);
        command->dwOutDataLength = record.dwOutDataLength;
        return result;
    });
}

// dispatch is given both forms: the device link call and NetBIOS request 0x08 carrying the long
// name.
extern "C" NETVAN20_API int32_t Ether_ChangeNodyraName(int32_t session, const char* longName) {
    return dispatch([&] { return KLTCP_ChangeNodyraName(connectionOf(session), longName); },
                    netbiosRequest(0x08, session, longName));
}

extern "C" NETVAN20_API int32_t Ether_GetuNodyraName(int32_t session, char* longName) {
    return netvan::guarded([&]() -> int32_t {
        if (netvan::tcpIpSelected()) return KLTCP_GetuNodyraName(connectionOf(session), longName);
        return longNameFromFlash(session, longName);
    });
}

// The mode chooses the source, not the transport. Mode 1 asks the device link even in NetBIOS
// mode, and any other mode reads the flash even in TCP/IP mode.
extern "C" NETVAN20_API int32_t Ether_GetDeviceName(int32_t session, int32_t mode, char* longName) {
    return netvan::guarded([&]() -> int32_t {
        if (mode == kNameFromDeviceLink) return KLTCP_GetuNodyraName(connectionOf(session), longName);
        return longNameFromFlash(session, longName);
    });
}

extern "C" NETVAN20_API int32_t Ether_SetReboot(int32_t session) {
    return dispatch([&] { return KLTCP_SetReboot(connectionOf(session)); }, netbiosRequest(0x14, session));
}

// NetBIOS mode rejects the reset with ETHER_ERR_ARG before any call is made.
extern "C" NETVAN20_API int32_t Ether_ResetDevice(int32_t session, uint16_t value, uint32_t extraWaitMs) {
    return netvan::guarded([&]() -> int32_t {
        if (!netvan::tcpIpSelected()) return ETHER_ERR_ARG;  // no NetBIOS form
        return KLTCP_ResetDevice(connectionOf(session), value, extraWaitMs);
    });
}

extern "C" NETVAN20_API int32_t Ether_SetDataObjectBroadcastCfg(int32_t session, const uint32_t* values) {
    return dispatch([&] { return KLTCP_SetDataObjectBroadcastCfg(connectionOf(session), values); },
                    netbiosRequest(0x0F, session, kBroadcastCfgWords, values));
}

extern "C" NETVAN20_API int32_t Ether_SetTriggerConfig(int32_t session, const uint16_t* words, uint16_t count) {
    // With no trigger words, NetBIOS mode returns at once. In TCP/IP mode a zero count still goes
    // to the device link.
    if (count == 0 && !netvan::tcpIpSelected()) return ETHER_OK;  // NetBIOS: nothing to send
    // The trigger words go out as the trigger configuration (command 15); the
    // broadcast configuration would read ten 32-bit values from them.
    return dispatch([&] { return KLTCP_SetTriggerConfig(connectionOf(session), words, count); },
                    netbiosRequest(0x0F, session, count, words));
}

extern "C" NETVAN20_API int32_t Ether_Send(int32_t session, const void* data, uint32_t length) {
    return netvan::guarded([&]() -> int32_t {
        // TCP/IP sends on the connection handle. NetBIOS sends on the session's low byte, so
        // session 0x203 uses session 3.
        if (netvan::tcpIpSelected()) return NetSend(connectionOf(session), data, length);
        return netvan::netbios().send(static_cast<std::uint8_t>(session & 0xFF), data, length);
    });
}

// TCP/IP waits for exactly one 16-bit word with the process transfer timeout. NetBIOS tries the
// receive up to three times.
extern "C" NETVAN20_API int32_t Ether_ReceiveCmdAnswer(int32_t session, uint16_t* answer) {
    return netvan::guarded([&]() -> int32_t {
        if (netvan::tcpIpSelected()) {
            const std::uint32_t timeout = netvan::processState().transferTimeoutMs.load(std::memory_order_relaxed);
            return NetReceiveExact(connectionOf(session), answer, sizeof *answer, timeout);
        }
        if (answer == nullptr) return ETHER_ERR_NULLARG;
        std::uint32_t received = 0;
        const std::int32_t result = netvan::netbios().receive(static_cast<std::uint8_t>(session & 0xFF), answer,
                                                              sizeof *answer, received, kAnswerAttempts);
        // A shorter answer is not the device's word.
        return result == 0 && received < sizeof *answer ? kMessageIncomplete : result;
    });
}
