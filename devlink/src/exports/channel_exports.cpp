// Exports: the command channels (PAI, DIF, unified and system commands, the
// configuration writes) over an open connection, and the monitor. Every
// transfer failure has closed the connection.
#include <kltcp20.h>

#include <cstddef>
#include <cstring>

#include "channels/configuration_writes.h"
#include "channels/dif_answer.h"
#include "channels/dif_command.h"
#include "channels/gather_send.h"
#include "channels/monitor.h"
#include "channels/pai_command.h"
#include "channels/system_command.h"
#include "channels/unified_command.h"
#include "commands/connection_link.h"
#include "connection/frame_header.h"
#include "exports/export_guard.h"

namespace {

// The caller's records: the order of the 32-bit platform's fields, native pointers.
static_assert(sizeof(KLTCP_PAI_COMMAND) == 2 + 2 * sizeof(void*) + 5 * 4, "packed");
// The quit timeout must be the record's last 4 bytes, so the caller's record has no trailing
// padding after it.
static_assert(offsetof(KLTCP_PAI_COMMAND, dwQuitTimeout) == sizeof(KLTCP_PAI_COMMAND) - 4);
// These checks apply only to 64-bit builds: on other pointer sizes the left operand is true and
// the layout is not checked.
static_assert(sizeof(void*) != 8 || sizeof(KLTCP_DIF_COMMAND) == 40);
static_assert(sizeof(void*) != 8 || offsetof(KLTCP_DIF_COMMAND, answerData) == 32);
static_assert(sizeof(void*) != 8 || sizeof(KLTCP_UNIFIED_ITEM) == 16);
static_assert(sizeof(void*) != 8 || sizeof(KLTCP_UNIFIED_COMMAND) == 48);
static_assert(sizeof(void*) != 8 || offsetof(KLTCP_UNIFIED_COMMAND, answers) == 40);
// Ties the public item limit to the 16-bit frame length: the unified header plus 4 bytes per item
// must fit in 0xFFFF.
static_assert(KLTCP_UNIFIED_MAX_ITEMS == (0xFFFF - kltcp::UnifiedHeaderSize) / 4);
// The trigger word limit follows the same rule: the frame header plus 2 bytes per word must fit in
// 0xFFFF.
static_assert(KLTCP_TRIGGER_CONFIG_MAX_WORDS == (0xFFFF - kltcp::FrameHeaderSize) / 2);

// Runs a channel command on the connection at the export boundary.
template <class Command>
int32_t onChannel(uint32_t connection, Command&& command) noexcept {
    // Builds the link and gather inside guarded, so an exception from their constructors or from
    // the command becomes KLTCP_ERR_NOMEM or KLTCP_ERR_SYNC instead of crossing the C boundary.
    return kltcp::guarded([&]() -> int32_t {
        kltcp::ConnectionLink link(connection);
        // A gather is built for every channel command, even when the lambda ignores its second
        // argument.
        kltcp::ConnectionGather gather(connection);
        return command(link, gather);
    });
}

}  // namespace

extern "C" KLTCP_API int32_t KLTCP_ExecPAICommand(uint32_t connection, KLTCP_PAI_COMMAND* command) {
    if (command == nullptr) return KLTCP_ERR_NULLARG;
    // A null output pointer is accepted only when the output length is zero.
    if (command->hpwOutData == nullptr && command->dwOutDataLength != 0) return KLTCP_ERR_NULLARG;
    return onChannel(connection, [&](auto& link, auto&) {
        // A fresh MonitorTrace is passed on each call, and the connection number is handed on
        // alongside the link.
        return kltcp::execPaiCommand(link, connection, *command, kltcp::MonitorTrace());
    });
}

extern "C" KLTCP_API int32_t KLTCP_ExecDIFCommand(uint32_t connection, uint16_t code,
                                                  KLTCP_DIF_COMMAND* record) {
    if (record == nullptr) return KLTCP_ERR_NULLARG;
    // A missing input with a nonzero length is reported as KLTCP_ERR_ARG, not KLTCP_ERR_NULLARG.
    if (record->inputLength != 0 && record->inputData == nullptr) return KLTCP_ERR_ARG;
    return onChannel(connection, [&](auto& link, auto& gather) {
        return kltcp::execDifCommand(link, gather, code, *record);
    });
}

extern "C" KLTCP_API int32_t KLTCP_ReceiveDIFAnswer(uint32_t connection, KLTCP_DIF_COMMAND* record) {
    if (record == nullptr) return KLTCP_ERR_NULLARG;
    // The answer is received into the caller's record; only null is rejected before the connection
    // is used.
    return onChannel(connection, [&](auto& link, auto&) { return kltcp::receiveDifAnswer(link, *record); });
}

extern "C" KLTCP_API int32_t KLTCP_ExecUnifiedCommand(uint32_t connection, KLTCP_UNIFIED_COMMAND* record) {
    // Every record check is left to checkUnifiedCommand, which runs before the connection is
    // touched; its status is returned unchanged.
    if (const int32_t status = kltcp::checkUnifiedCommand(record); status != KLTCP_OK) return status;
    return onChannel(connection, [&](auto& link, auto& gather) {
        return kltcp::execUnifiedCommand(link, gather, *record);
    });
}

extern "C" KLTCP_API int32_t KLTCP_ExecSystemCommand(uint32_t connection, const char* text, int32_t* result,
                                                     uint32_t extraWaitMs) {
    if (text == nullptr || result == nullptr) return KLTCP_ERR_NULLARG;
    // The limit of max plus 1 stops the scan of an unterminated text one byte past the maximum. A
    // text of exactly the maximum length passes, and one more character is rejected.
    const std::size_t length = strnlen(text, KLTCP_SYSTEM_COMMAND_MAX_LENGTH + 1);
    if (length > KLTCP_SYSTEM_COMMAND_MAX_LENGTH) return KLTCP_ERR_RANGE;
    return onChannel(connection, [&](auto& link, auto&) {
        // The text goes on as pointer plus length, and the device's result is written through the
        // caller's pointer.
        return kltcp::execSystemCommand(link, {text, length}, *result, extraWaitMs);
    });
}

extern "C" KLTCP_API int32_t KLTCP_SetTriggerConfig(uint32_t connection, const uint16_t* words,
                                                    uint16_t count) {
    if (words == nullptr && count != 0) return KLTCP_ERR_NULLARG;
    // The word count is bounded before any connection work starts, so an oversized configuration
    // never reaches the link.
    if (count > KLTCP_TRIGGER_CONFIG_MAX_WORDS) return KLTCP_ERR_RANGE;
    return onChannel(connection, [&](auto& link, auto&) {
        return kltcp::setTriggerConfig(link, {words, count});
    });
}

extern "C" KLTCP_API int32_t KLTCP_SetDataObjectBroadcastCfg(uint32_t connection, const uint32_t* values) {
    // Only null is checked: the caller must supply at least BroadcastConfigValues entries, because
    // the fixed-extent span is built from the bare pointer.
    if (values == nullptr) return KLTCP_ERR_NULLARG;
    return onChannel(connection, [&](auto& link, auto&) {
        return kltcp::setBroadcastConfig(link, std::span<const uint32_t, kltcp::BroadcastConfigValues>(
                                                   values, kltcp::BroadcastConfigValues));
    });
}

// Not guarded, because it returns a monitor and not a status; the try block keeps exceptions from
// crossing the C boundary.
extern "C" KLTCP_API KLTCP_SYSMON_MONITOR KLTCP_RegisterSysMonMonitor(KLTCP_SYSMON_MONITOR monitor) {
    try {
        kltcp::setMonitor(monitor);
    } catch (...) {
        // The wait for running calls failed: the monitor is left as it was.
    }
    // The argument is returned whether or not setMonitor took effect, so the return value does not
    // show if registration succeeded.
    return monitor;
}
