// The PPP link of an older device: the entries of "\pctcp.ppp", the dial
// and hang-up scripts and the long name.
#include <kltcp20_status.h>

#include <array>
#include <string>
#include <string_view>

#include "admin/admin_data.h"
#include "admin/device_control.h"
#include "admin/record_entries.h"
#include "admin/small_files.h"

namespace kltcp::admin {
namespace {

struct Script {
    std::string_view file;
    char* buffer;
};

std::array<Script, 2> scriptsOf(const KLTCP_ADMIN_DATA& record) {
    // Copied, not bound to: the pointers of the packed record need not be aligned.
    char* const dial = record.dialScript;
    char* const hangUp = record.hangUpScript;
    return {Script{DialScriptFile, dial}, Script{HangUpScriptFile, hangUp}};
}

}  // namespace

std::int32_t getPppAdminData(const AdminLink& link, KLTCP_ADMIN_DATA& record) {
    for (const NetworkEntry& entry : pppReadEntries()) {
        if (const std::int32_t code = readRecordEntry(link, entry, record); code != KLTCP_OK) return code;
    }
    for (const auto& [file, script] : scriptsOf(record)) {
        std::string text;
        const std::int32_t code = accessSmallFile(link, SmallFileMode::Read, file, {}, &text);
        if (code != KLTCP_OK) return code;
        if (!putScript(script, text)) return KLTCP_ERR_TOOLONG;
    }
    return readLongNameInto(link, record);
}

std::int32_t setPppAdminData(const AdminLink& link, const KLTCP_ADMIN_DATA& record) {
    // The DNS server and the domain are not part of the change.
    if (const std::int32_t code = writeRecordChange(link, pppWriteEntries(), record); code != KLTCP_OK) {
        return code;
    }
    for (const auto& [file, script] : scriptsOf(record)) {
        const std::int32_t code = accessSmallFile(link, SmallFileMode::Write, file, scriptText(script));
        if (code != KLTCP_OK) return code;
    }
    return setLongName(link, textOf(record, KLTCP_ADMIN_TEXT(longName)));
}

}  // namespace kltcp::admin
