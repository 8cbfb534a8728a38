// Exports: device administration by datagram (network file entries, small
// files, soft boot, long name) and the administration record.
#include <kltcp20.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "admin/admin_data.h"
#include "admin/device_control.h"
#include "admin/file_entries.h"
#include "admin/record_entries.h"
#include "admin/small_files.h"
#include "discovery/discovery_context.h"
#include "exports/export_guard.h"

namespace admin = kltcp::admin;

namespace {

// These asserts pin the size and field offsets of `KLTCP_ADMIN_DATA`. A build with other packing
// fails here instead of misplacing fields.
static_assert(sizeof(KLTCP_ADMIN_DATA) == KLTCP_ADMIN_DATA_SIZE);
static_assert(offsetof(KLTCP_ADMIN_DATA, ipAddress) == 4 && offsetof(KLTCP_ADMIN_DATA, dhcp) == 148 &&
              offsetof(KLTCP_ADMIN_DATA, longName) == 303 && offsetof(KLTCP_ADMIN_DATA, ppp) == 336 &&
              offsetof(KLTCP_ADMIN_DATA, baudRate) == 580 && offsetof(KLTCP_ADMIN_DATA, dialScript) == 595);

// The link to device `deviceName` through `registration`, or the failure of the name.
std::int32_t linkTo(uint32_t registration, const char* deviceName, std::optional<admin::AdminLink>& link) {
    // Names longer than `admin::MaxDeviceName` are cut to that length by `strnlen`. An empty name
    // is `KLTCP_ERR_ARG`, not `NULLARG`.
    if (deviceName == nullptr) return KLTCP_ERR_NULLARG;
    const std::string_view name(deviceName, strnlen(deviceName, admin::MaxDeviceName));
    if (name.empty()) return KLTCP_ERR_ARG;
    auto& discovery = kltcp::Discovery::instance();
    // The link uses `Discovery`'s network manager and clock, so administration runs over the same
    // registrations as discovery.
    link.emplace(admin::AdminLink{discovery.net(), discovery.clock(), registration, std::string(name)});
    return KLTCP_OK;
}

// Runs `body` on the link to the device, guarded.
template <class Body>
int32_t withDevice(uint32_t registration, const char* deviceName, Body&& body) {
    // The device name is checked before `body` runs, so a bad name is reported before any argument
    // check inside `body`. The code from `linkTo` is returned unchanged.
    return kltcp::guarded([&]() -> int32_t {
        std::optional<admin::AdminLink> link;
        if (const int32_t code = linkTo(registration, deviceName, link); code != KLTCP_OK) return code;
        return body(*link);
    });
}

// Keeps null distinct from an empty string: null becomes `nullopt`.
std::optional<std::string_view> optionalText(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string_view(text);
}

// Null and an empty string both become an empty view.
std::string_view requiredText(const char* text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// With the PPP link the record must name both script buffers.
bool scriptsGiven(const KLTCP_ADMIN_DATA* data) {
    // With `ppp` 0 the script pointers are not looked at.
    return data->ppp == 0 || (data->dialScript != nullptr && data->hangUpScript != nullptr);
}

}  // namespace

extern "C" KLTCP_API int32_t KLTCP_SetPCTCPIni(uint32_t registration, const char* deviceName,
                                               const char* file, const char* section, const char* subsection,
                                               const char* key, const char* value, uint16_t option,
                                               uint16_t operation) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        // File and section always pass a view (empty for null). Subsection and key may pass
        // `nullopt`.
        const admin::EntryName entry{requiredText(file), requiredText(section), optionalText(subsection),
                                     optionalText(key)};
        // A null `value` passes as `nullopt`, distinct from an empty value.
        return admin::writeEntry(link, {entry, optionalText(value), option, operation});
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetPCTCPIni(uint32_t registration, const char* deviceName,
                                               const char* file, const char* section, const char* subsection,
                                               const char* key, char* value, uint32_t valueSize) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        // The output is checked only after the device name, so a bad name wins over a null buffer.
        if (value == nullptr) return KLTCP_ERR_NULLARG;
        const admin::EntryName entry{requiredText(file), requiredText(section), optionalText(subsection),
                                     optionalText(key)};
        return admin::readEntryInto(link, entry, {value, valueSize});
    });
}

extern "C" KLTCP_API int32_t KLTCP_AccessKeyFile(uint32_t registration, const char* deviceName, uint16_t mode,
                                                 const char* devicePath, char* content,
                                                 uint32_t contentSize) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        // Only the Write and Read modes need `content`; any other mode accepts a null one.
        const bool writing = mode == static_cast<uint16_t>(admin::SmallFileMode::Write);
        const bool reading = mode == static_cast<uint16_t>(admin::SmallFileMode::Read);
        if (devicePath == nullptr || ((writing || reading) && content == nullptr)) return KLTCP_ERR_NULLARG;
        // With the limit at max + 1, an over-long path keeps one extra character, so it differs
        // from a path that fits exactly.
        const std::string_view path(devicePath, strnlen(devicePath, admin::MaxSmallFilePath + 1));
        const std::string_view text =
            writing ? std::string_view(content, strnlen(content, admin::MaxSmallFileContent + 1)) : "";
        std::string read;
        // A target string is passed only when reading, so other modes return no content.
        const int32_t code = admin::accessSmallFile(link, mode, path, text, reading ? &read : nullptr);
        if (code != KLTCP_OK || !reading) return code;
        // Room is needed for the terminator: with `contentSize` 10, 9 read characters fit and 10
        // give `KLTCP_ERR_TOOLONG`.
        if (read.size() >= contentSize) return KLTCP_ERR_TOOLONG;
        // The copy includes the terminator of `read`.
        std::memcpy(content, read.c_str(), read.size() + 1);
        return KLTCP_OK;
    });
}

extern "C" KLTCP_API int32_t KLTCP_AdminSoftBoot(uint32_t registration, const char* deviceName) {
    return withDevice(registration, deviceName,
                      [&](const admin::AdminLink& link) { return admin::softBoot(link); });
}

extern "C" KLTCP_API int32_t KLTCP_AdminSetDeviceName(uint32_t registration, const char* deviceName,
                                                      const char* longName) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        if (longName == nullptr) return KLTCP_ERR_NULLARG;
        // The long name is cut at `LongNameField + 1` characters, so one too long stays
        // distinguishable from one that fits.
        return admin::setLongName(link,
                                  std::string_view(longName, strnlen(longName, admin::LongNameField + 1)));
    });
}

extern "C" KLTCP_API int32_t KLTCP_AdminGetDeviceName(uint32_t registration, const char* deviceName,
                                                      char* longName) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        if (longName == nullptr) return KLTCP_ERR_NULLARG;
        std::string name;
        const int32_t code = admin::getLongName(link, name);
        // `longName` is written, with its terminator, only on success.
        if (code == KLTCP_OK) std::memcpy(longName, name.c_str(), name.size() + 1);
        return code;
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetAdminData(uint32_t registration, const char* deviceName,
                                                KLTCP_ADMIN_DATA* data) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        // The plain variants need the script pointers only when the record's `ppp` field is
        // nonzero.
        if (data == nullptr || !scriptsGiven(data)) return KLTCP_ERR_NULLARG;
        return admin::getAdminData(link, *data);
    });
}

extern "C" KLTCP_API int32_t KLTCP_SetAdminData(uint32_t registration, const char* deviceName,
                                                const KLTCP_ADMIN_DATA* data) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        if (data == nullptr || !scriptsGiven(data)) return KLTCP_ERR_NULLARG;
        return admin::setAdminData(link, *data);
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetPPPAdminData(uint32_t registration, const char* deviceName,
                                                   KLTCP_ADMIN_DATA* data) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        // The PPP variants require both script pointers whatever `ppp` holds.
        if (data == nullptr || data->dialScript == nullptr || data->hangUpScript == nullptr) {
            return KLTCP_ERR_NULLARG;
        }
        return admin::getPppAdminData(link, *data);
    });
}

extern "C" KLTCP_API int32_t KLTCP_SetPPPAdminData(uint32_t registration, const char* deviceName,
                                                   const KLTCP_ADMIN_DATA* data) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        // The same pointer rule as the read variant, checked before anything is sent.
        if (data == nullptr || data->dialScript == nullptr || data->hangUpScript == nullptr) {
            return KLTCP_ERR_NULLARG;
        }
        return admin::setPppAdminData(link, *data);
    });
}

extern "C" KLTCP_API int32_t KLTCP_GetSupportedAndActivInterface(uint32_t registration,
                                                                 const char* deviceName, uint16_t* supported,
                                                                 uint16_t* active) {
    return withDevice(registration, deviceName, [&](const admin::AdminLink& link) -> int32_t {
        // Both outputs are checked before the device is asked.
        if (supported == nullptr || active == nullptr) return KLTCP_ERR_NULLARG;
        return admin::supportedAndActiveInterface(link, *supported, *active);
    });
}
