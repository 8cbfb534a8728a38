/*
 * Builds and runs a PAI command. The record's fields are packed into a fixed request and sent, and
 * then an answer holding a 16-bit result and a 32-bit count is awaited within the response
 * time-out plus the record's quit time-out. A nonzero count is then fetched by a block read from
 * the device address into the caller's output buffer, limited to the caller's length. Each step is
 * written to the trace, which does nothing when no monitor is set.
 */
#include "channels/pai_command.h"

#include <array>

#include "channels/answer_wait.h"
#include "commands/command_io.h"
#include "commands/memory_commands.h"

namespace kltcp {
namespace {

// A pointer field of the record as the device's 32-bit record holds it.
std::uint32_t low32(const void* pointer) {
    // Only the low 32 bits of a pointer fit the device's record; on a 64-bit build the upper bits
    // are dropped.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// A pointer as the trace prints it (all its bits).
unsigned long traced(const void* pointer) {
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pointer));
}

void traceCall(const MonitorTrace& trace, std::uint32_t connection, const KLTCP_PAI_COMMAND& command) {
    // Skips formatting the whole record when no monitor is set.
    if (!trace.on()) return;
    trace.line("KLTCP_ExecPAICommand(): Start, RackID = %i", static_cast<int>(connection));
    trace.line("KLTCP_ExecPAICommand(): lpParaPIACommand:");
    const unsigned code = command.wCommand;
    trace.line("KLTCP_ExecPAICommand():   wCommand = 0x%02x (%u)", code, code);
    trace.line("KLTCP_ExecPAICommand():   hpwInpData = 0x%08lx", traced(command.hpwInpData));
    trace.line("KLTCP_ExecPAICommand():   dwInpDataLength = %lu",
               static_cast<unsigned long>(command.dwInpDataLength));
    trace.line("KLTCP_ExecPAICommand():   dwInpGRAMAddr = 0x%08lx",
               static_cast<unsigned long>(command.dwInpGRAMAddr));
    trace.line("KLTCP_ExecPAICommand():   hpwOutData = 0x%08lx", traced(command.hpwOutData));
    trace.line("KLTCP_ExecPAICommand():   dwOutDataLength = %lu",
               static_cast<unsigned long>(command.dwOutDataLength));
    trace.line("KLTCP_ExecPAICommand():   dwOutGRAMAddr = 0x%08lx",
               static_cast<unsigned long>(command.dwOutGRAMAddr));
    trace.line("KLTCP_ExecPAICommand():   dwQuitTimeout = %lu8[ms]",
               static_cast<unsigned long>(command.dwQuitTimeout));
}

}  // namespace

std::vector<std::uint8_t> paiRequest(const KLTCP_PAI_COMMAND& command) {
    // Data length 0: the parameters travel as fixed fields after the header.
    RequestBuilder request(PaiCommandCode, PaiRequestSize, 0);
    request.u16(command.wCommand)
        .u32(low32(command.hpwInpData))
        .u32(command.dwInpDataLength)
        .u32(command.dwInpGRAMAddr)
        .u32(low32(command.hpwOutData))
        .u32(command.dwOutDataLength)
        .u32(command.dwOutGRAMAddr)
        .u32(command.dwQuitTimeout);
    return request.bytes();
}

std::int32_t execPaiCommand(CommandLink& link, std::uint32_t connection, KLTCP_PAI_COMMAND& command,
                            const MonitorTrace& trace) {
    traceCall(trace, connection, command);
    const std::vector<std::uint8_t> request = paiRequest(command);
    const std::int32_t sent = link.send(request.data(), static_cast<std::uint32_t>(request.size()));
    trace.line("KLTCP_ExecPAICommand(): NetSend(), iRet = %i", sent);
    // Nothing is awaited when the request did not go out.
    if (sent != KLTCP_OK) return sent;

    std::array<std::uint8_t, PaiAnswerSize> answer{};
    const std::int32_t received =
        link.receiveExact(answer.data(), PaiAnswerSize, responseTimeoutPlus(link, command.dwQuitTimeout));
    trace.line("KLTCP_ExecPAICommand(): NetReceiveExact(), iRet = %i", received);
    if (received != KLTCP_OK) return received;
    std::int32_t result = readI16(answer.data());
    std::uint32_t count = readU32(answer.data() + 2);
    trace.line("KLTCP_ExecPAICommand(): PAIReturn:");
    trace.line("KLTCP_ExecPAICommand():   iRetVal = %i", result);
    trace.line("KLTCP_ExecPAICommand():   dwCount = %lu", static_cast<unsigned long>(count));

    std::int32_t read = KLTCP_OK;
    if (count > 0) {
        // A count beyond the caller's buffer is cut to the buffer's length and the result becomes
        // PaiOutputCut; a count of 300 with dwOutDataLength 256 reads 256 bytes.
        if (count > command.dwOutDataLength) {
            count = command.dwOutDataLength;
            result = PaiOutputCut;
        }
        // The answer only announces the count; the data itself is fetched from dwOutGRAMAddr by a
        // separate block read.
        read = readBlock(link, command.dwOutGRAMAddr, command.hpwOutData, count);
        trace.line("KLTCP_ExecPAICommand(): KLTCP_ReadBlock(), iRet = %i", read);
    }
    // Written back even when the read fails, so the caller sees how much was asked for; it is 0
    // when the device reported nothing.
    command.dwOutDataLength = count;
    // A transfer failure takes precedence over the device's result.
    if (read != KLTCP_OK) {
        trace.line("KLTCP_ExecPAICommand(): Ende, iRet = %i", read);
        return read;
    }
    trace.line("KLTCP_ExecPAICommand(): Ende, PAIReturn.iRetVal = %i", result);
    // Returns the device's result, or PaiOutputCut, rather than KLTCP_OK on success.
    return result;
}

}  // namespace kltcp
