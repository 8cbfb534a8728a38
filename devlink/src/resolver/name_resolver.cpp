/*
 * Keeps the device-name profile in memory behind one mutex and syncs it with the resolver file on
 * each public call. Reads parse the whole file again through loadForReading. Changes go through
 * update, which keeps the file locked from reading to rewriting and writes only when the change
 * reports one. Once the resolver is memory-only, both paths work on the in-memory profile alone.
 */
#include "resolver/name_resolver.h"

namespace kltcp {
namespace {

// Parses into a fresh profile, so entries from an earlier load never survive, and an empty text
// yields an empty profile.
kvt::IniProfile profileOf(std::string_view text) {
    kvt::IniProfile profile;
    profile.readText(text);
    return profile;
}

}  // namespace

NameResolver::NameResolver(std::string filePath, Clock& clock)
    : file_(std::move(filePath), clock), memoryOnly_(file_.path().empty()) {}

bool NameResolver::memoryOnly() const {
    std::lock_guard lock(mutex_);
    return memoryOnly_;
}

void NameResolver::loadForReading() {
    // In memory-only mode profile_ is left as it is, because it is then the only copy of the data.
    if (!memoryOnly_) profile_ = profileOf(file_.read());
}

void NameResolver::update(const std::function<bool(kvt::IniProfile&)>& change) {
    if (memoryOnly_) {
        change(profile_);
        return;
    }
    std::optional<ResolverFile::Update> open = file_.openForUpdate();
    // A file that cannot be opened counts as empty; the change then lives in
    // memory until the next use reads the file again.
    profile_ = profileOf(open ? std::string_view(open->text()) : std::string_view());
    // The lock taken by openForUpdate is held until `open` is destroyed at return, so no other
    // process writes in between.
    if (change(profile_) && open) open->rewrite(profile_.writeText());
}

ResolverEntry NameResolver::entryLocked(std::string_view name) const {
    return {profile_.getValue(name, ResolverAliasKey), profile_.getValue(name, ResolverLastKnownIpKey)};
}

ResolverEntry NameResolver::entryOf(std::string_view name) {
    std::lock_guard lock(mutex_);
    loadForReading();
    return entryLocked(name);
}

void NameResolver::remember(std::string_view name, std::string_view alias, std::string_view lastKnownIp) {
    std::lock_guard lock(mutex_);
    update([&](kvt::IniProfile& profile) {
        profile.setValue(name, ResolverAliasKey, alias, true);
        profile.setValue(name, ResolverLastKnownIpKey, lastKnownIp, true);
        return true;
    });
}

void NameResolver::updateLastKnownIp(std::string_view name, std::string_view lastKnownIp) {
    std::lock_guard lock(mutex_);
    update([&](kvt::IniProfile& profile) {
        // Returning false skips the rewrite, so a name without an alias, or with the same address,
        // leaves the file untouched.
        if (profile.getValue(name, ResolverAliasKey).empty()) return false;
        if (profile.getValue(name, ResolverLastKnownIpKey) == lastKnownIp) return false;
        return profile.setValue(name, ResolverLastKnownIpKey, lastKnownIp, true);
    });
}

void NameResolver::forgetLastKnownIp(std::string_view name) {
    std::lock_guard lock(mutex_);
    update([&](kvt::IniProfile& profile) { return profile.deleteKey(name, ResolverLastKnownIpKey); });
}

bool NameResolver::deleteDevice(std::string_view name) {
    std::lock_guard lock(mutex_);
    bool existed = false;
    update([&](kvt::IniProfile& profile) { return existed = profile.deleteSection(name); });
    return existed;
}

std::string NameResolver::resolverText(std::string_view name) {
    std::lock_guard lock(mutex_);
    loadForReading();
    return formatResolverText(name, entryLocked(name));
}

void NameResolver::takeOverText(std::string_view name, std::string_view text) {
    // Parsing uses only the arguments, so it runs before the mutex is taken.
    const ResolverEntry entry = parseResolverText(name, text);
    std::lock_guard lock(mutex_);
    memoryOnly_ = true;
    if (entry.alias.empty()) {
        profile_.deleteSection(name);
        return;
    }
    profile_.setValue(name, ResolverAliasKey, entry.alias, true);
    if (entry.lastKnownIp.empty()) {
        profile_.deleteKey(name, ResolverLastKnownIpKey);
    } else {
        profile_.setValue(name, ResolverLastKnownIpKey, entry.lastKnownIp, true);
    }
}

}  // namespace kltcp
