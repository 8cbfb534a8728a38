/*
 * Reads one device's status record through the device link and decodes the fields the search and
 * the fix need into a DeviceStatus. The record is a byte array read little-endian at the library's
 * field offsets. When the run has a report, the address, answered name and type also go into that
 * device's entry. The other functions are small shared steps: reading the state word on a
 * connection that is already open, and two fixed log lines.
 */
#include "device_status.h"

#include <array>
#include <cstring>

#include "text_cut.h"

#include "fixtool/device_words.h"
#include "fixtool/result_ok.h"
#include "log_steps.h"

namespace fixtool {
namespace {

// Passed to getStatus as its number of attempts; each attempt uses the status time-out that the
// action placed in the context.
constexpr std::uint32_t kStatusAttempts = 3;
// The connected PC's name field of the status record.
constexpr std::size_t kConnectedPcFieldSize = 17;
// The device's network name at the start of the record: at most 16 characters.
constexpr std::size_t kDeviceNameFieldSize = 16;

// Little-endian: bytes 0x34 at offset and 0x12 at offset+1 give 0x1234. Reads offset+1, so the
// caller must keep offset+1 inside the record.
std::uint16_t u16At(const std::array<std::uint8_t, KLTCP_STATUS_RECORD_SIZE>& record, std::size_t offset) {
    return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

// Low half first: bytes 78 56 34 12 give 0x12345678.
std::uint32_t u32At(const std::array<std::uint8_t, KLTCP_STATUS_RECORD_SIZE>& record, std::size_t offset) {
    return static_cast<std::uint32_t>(u16At(record, offset)) |
           (static_cast<std::uint32_t>(u16At(record, offset + 2)) << 16);
}

// Removes only spaces at the end, so "PC01   " becomes "PC01". If the text is all blanks or empty,
// find_last_not_of gives npos, the erase starts at 0 and the result is "".
std::string withoutTrailingBlanks(std::string text) {
    const std::size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

}  // namespace

DeviceStatus readDeviceStatus(ActionContext& context, std::uint32_t registration, const std::string& name) {
    std::array<std::uint8_t, KLTCP_STATUS_RECORD_SIZE> record{};
    KLTCP_RESOLVE_INFO resolved{};
    DeviceStatus status;
    // The report entry is requested before the status call, so the name's entry is looked up even
    // when the device never answers.
    RunReport* report = context.log.runReport();
    if (report != nullptr) {
        report->device(name);
    }
    status.code = context.link.getStatus(registration, name, record, kStatusAttempts, context.statusTimeoutMs,
                                         resolved);
    // On failure only status.code is set; type, connected, PC name, build code and address keep
    // their defaults.
    if (!ResultOk(status.code)) {
        logCode(context.log, "Access to device failed: ", status.code);
        return status;
    }
    status.type = u16At(record, KLTCP_STATUS_DEVICE_TYPE);
    status.connected = u16At(record, KLTCP_STATUS_CONNECTED_FLAG) != 0;
    // The PC name field is 17 bytes, one more than the device name field, and is padded with
    // blanks, which are stripped here.
    status.connectedPc = withoutTrailingBlanks(fixedFieldText(
        reinterpret_cast<const char*>(record.data() + KLTCP_STATUS_CONNECTED_PC), kConnectedPcFieldSize));
    status.buildCode = u32At(record, KLTCP_STATUS_SOFTWARE_VERSION);
    // The resolved address comes from the same getStatus call, so it reflects the address the
    // device answered from, not necessarily the name as typed.
    status.address = fixedFieldText(resolved.address, sizeof resolved.address);
    if (report != nullptr) {
        DeviceReport& entry = report->device(name);
        entry.address = status.address;
        entry.answeredName = fixedFieldText(reinterpret_cast<const char*>(record.data() + KLTCP_STATUS_NAME),
                                            kDeviceNameFieldSize);
        entry.deviceType = status.type;
    }
    return status;
}

std::int32_t readStateWord(ActionContext& context, std::uint32_t connection, std::uint16_t& state) {
    // state is only meaningful when the code is OK; on failure the caller should not use it.
    const std::int32_t code = context.link.readValue(connection, kStateWordAddress, state);
    if (!ResultOk(code)) {
        logCode(context.log, "Device state could not be read: ", code);
    }
    return code;
}

void logTypeNotAffected(ToolLog& log, std::uint16_t type) {
    log.beginMessage().appendFormat("Device type %u is not affected!\n", static_cast<unsigned>(type)).write();
}

void logConnectedTo(ToolLog& log, const std::string& pcName) {
    logNamed(log, "Device is connected to: ", pcName, "!\n");
}

}  // namespace fixtool
