/*
 * Reads the device link's cooperation values and time-outs once per process and hands them to the
 * device link. A ProfileReader hides the source: the registry reader when a company key is given,
 * else a reader over the profile file. readProfileValues takes ProfileValues' defaults for absent
 * keys and clamps the transfer time-out, which is also kept in the process state.
 */
#include "profile/global_profile.h"

#include <kltcp20.h>
#include <kvt/common/ini_profile.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "frame/process_state.h"
#include "profile/registry_profile.h"

namespace netvan {

namespace {

constexpr std::uint32_t kLowestTransferTimeout = 500;
constexpr std::uint32_t kHighestTransferTimeout = 200000;
constexpr const char* kSection = "EtherNet";

// An absent key gives the fallback. A present value that does not parse also reads as nothing, so
// it gives the fallback too.
std::int64_t valueOr(const ProfileReader& read, std::string_view key, std::int64_t fallback) {
    return read(key).value_or(fallback);
}

// An integer as the profile functions read it: an optional sign and the
// leading decimal digits; nothing when the text starts otherwise.
std::optional<std::int64_t> leadingInteger(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const long long value = std::strtoll(start, &end, 10);
    // For example "120ms" gives 120, "-3" gives -3 and "abc" gives nothing. strtoll also skips
    // leading white space.
    if (end == start) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

ProfileReader fileReader(const std::string& path) {
    auto profile = std::make_shared<kvt::IniProfile>(path);
    profile->readFile();  // a missing file leaves every value at its default
    return [profile](std::string_view key) -> std::optional<std::int64_t> {
        // An empty text is treated as absent, so "Key=" keeps the default.
        const std::string text = profile->getValue(kSection, key, {});
        if (text.empty()) return std::nullopt;
        return leadingInteger(text);
    };
}

}  // namespace

std::uint32_t clampTransferTimeout(std::uint32_t milliseconds) {
    if (milliseconds < kLowestTransferTimeout) return kLowestTransferTimeout;
    if (milliseconds > kHighestTransferTimeout) return kHighestTransferTimeout;
    return milliseconds;
}

ProfileValues readProfileValues(const ProfileReader& read) {
    ProfileValues values;
    // Any non-zero value, a negative one included, turns cooperation on.
    values.cooperative = valueOr(read, "BeCooperative", 0) != 0;
    values.workTime = static_cast<std::uint32_t>(valueOr(read, "EtherWorkTime", values.workTime));
    values.sleepTime = static_cast<std::uint32_t>(valueOr(read, "EtherSleepTime", values.sleepTime));
    values.responseTimeout = static_cast<std::int32_t>(valueOr(read, "EtherResponseTimeout", values.responseTimeout));
    // The value is cast to unsigned before clamping. So -1 becomes 4294967295 and clamps to
    // 200000, and 100 clamps to 500.
    values.transferTimeout =
        clampTransferTimeout(static_cast<std::uint32_t>(valueOr(read, "EtherTransferTimeout", values.transferTimeout)));
    return values;
}

std::string profileFolder() {
    const char* folder = std::getenv("NETVAN20_PROFILE_DIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/etc/kvt";
}

std::string profileFilePath() { return profileFolder() + "/netvan20.ini"; }

void readGlobalProfile(const char* companyKey) {
    // Once per process; concurrent first calls read it once too.
    static std::once_flag once;
    // Only the first call's companyKey counts, because later calls with another key read nothing.
    std::call_once(once, [companyKey] {
        // An empty company key counts as none and selects the profile file.
        const bool fromRegistry = companyKey != nullptr && companyKey[0] != '\0';
        const ProfileReader read = fromRegistry ? registryReader(companyKey, kSection) : fileReader(profileFilePath());
        const ProfileValues values = readProfileValues(read);
        // The clamped transfer time-out is stored in the process state before the device link
        // receives the same values.
        processState().transferTimeoutMs.store(values.transferTimeout, std::memory_order_relaxed);
        KLTCP_SetCooperationMode(values.cooperative ? 1 : 0, values.workTime, values.sleepTime, values.responseTimeout,
                                 values.transferTimeout);
    });
}

}  // namespace netvan
