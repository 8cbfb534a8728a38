#include "discovery/status_lookup.h"

#include <kltcp20_status.h>

#include <cstring>

#include "base/address_text.h"
#include "base/device_name.h"

namespace kltcp {

std::int32_t checkStatusAttempts(const Attempts& attempts) {
    if (attempts.timeoutMs > StatusLimits::MaxTimeoutMs || attempts.count > StatusLimits::MaxAttempts ||
        std::uint64_t{attempts.count} * attempts.timeoutMs > StatusLimits::MaxTotalMs) {
        return KLTCP_ERR_ARG;
    }
    return KLTCP_OK;
}

std::int32_t StatusLookup::getStatus(RegistrationHandle registration, const std::string& name,
                                     const Attempts& attempts, DeviceStatus& status) {
    if (const auto address = literalAddress(name)) {
        const std::int32_t code =
            query(registration, name, attempts, *address, AnswerMatch::ByAddress, status);
        if (code != KLTCP_OK) return code;
        status.source = ResolveSource::AddressText;
        remember(name, {}, status);
        return KLTCP_OK;
    }
    const ResolverEntry entry = resolver_.entryOf(name);
    if (!tryNamedSources(registration, name, attempts, entry, status)) {
        // The stored address no longer answers: the next lookup resolves afresh.
        if (literalAddress(entry.lastKnownIp)) resolver_.forgetLastKnownIp(name);
        return KLTCP_ERR_UNRESOLVED;
    }
    remember(name, entry, status);
    return KLTCP_OK;
}

std::int32_t StatusLookup::query(RegistrationHandle registration, const std::string& name,
                                 const Attempts& attempts, std::uint32_t addressNet, AnswerMatch match,
                                 DeviceStatus& status) {
    const StatusQuery query{registration, addressNet, name, match, attempts};
    const std::int32_t code = queryStatus(net_, clock_, query, status.record);
    if (code == KLTCP_OK) status.addressNet = addressNet;
    return code;
}

bool StatusLookup::tryNamedSources(RegistrationHandle registration, const std::string& name,
                                   const Attempts& attempts, const ResolverEntry& entry,
                                   DeviceStatus& status) {
    // Sources that accept an answer by address may reach another device that
    // now sits at a remembered address. Such an answer is kept only as a
    // fallback (it is right for a renamed device) while the later sources
    // look for the device that carries the name.
    std::optional<DeviceStatus> fallback;
    const auto answers = [&](std::optional<std::uint32_t> address, AnswerMatch match, ResolveSource source) {
        DeviceStatus found;
        if (!address || query(registration, name, attempts, *address, match, found) != KLTCP_OK) return false;
        found.source = source;
        if (!carriesName(found, name)) {
            if (fallback) return false;  // only the named device replaces the fallback
            if (match == AnswerMatch::ByNameOrAddress) {
                fallback = found;
                return false;
            }
        }
        status = found;
        return true;
    };
    const auto settle = [&] {
        if (!fallback) return false;
        status = *fallback;
        return true;
    };
    if (answers(literalAddress(entry.lastKnownIp), AnswerMatch::ByNameOrAddress,
                ResolveSource::LastKnownAddress)) {
        return true;
    }
    if (!entry.alias.empty()) {
        if (const auto aliasAddress = literalAddress(entry.alias)) {
            if (answers(aliasAddress, AnswerMatch::ByNameOrAddress, ResolveSource::AliasAddress)) return true;
        } else if (answers(resolveHost(entry.alias), AnswerMatch::ByNameOrAddress,
                           ResolveSource::AliasHostName)) {
            return true;
        }
    }
    if (answers(resolveHost(name), AnswerMatch::ByAddress, ResolveSource::NameHostName)) return true;

    std::array<std::uint8_t, AdminRecordSize> admin{};
    if (adminStatusByName(net_, clock_, registration, name, attempts, admin) != KLTCP_OK) return settle();
    std::uint32_t adminAddress = 0;
    std::memcpy(&adminAddress, admin.data() + AdminAddressAt, sizeof adminAddress);
    // The broadcast's own answer carries the name, so it never becomes the fallback.
    return answers(adminAddress, AnswerMatch::ByNameOrAddress, ResolveSource::AdminBroadcast) || settle();
}

bool StatusLookup::carriesName(const DeviceStatus& status, const std::string& name) {
    return recordCarriesName(status.record, name);
}

std::optional<std::uint32_t> StatusLookup::resolveHost(const std::string& name) {
    return resolveHostName(hostNames_, clock_, resolver_, name);
}

void StatusLookup::remember(const std::string& name, const ResolverEntry& entry, DeviceStatus& status) {
    status.record[MaxDeviceNameLength] = 0;
    const std::string recordName(fieldText(status.record, MaxDeviceNameLength));
    const std::string address = addressText(status.addressNet);
    if (!equalIgnoringCase(recordName, name, DeviceNameFieldSize)) {
        // Asked for under another name (a host name or an address text): keep
        // that name as the device's alias, so the device's own name resolves too.
        if (!recordName.empty()) resolver_.remember(recordName, name, address);
    } else if (!entry.alias.empty()) {
        resolver_.updateLastKnownIp(name, address);
    }
}

}  // namespace kltcp
