/*
 * Keeps the process-wide device directory. byName_ owns each entry, bySession_ indexes entries
 * that have an open session by raw pointer, and one mutex guards both. Engines that an operation
 * drops are moved into locals declared before the lock, so their destructors run after it is
 * released. Removed entries are ended through the ender outside the lock: resolver text saved,
 * engine released, session hung up and tunnel ended. invariantHolds checks that the two maps
 * agree.
 */
#include "directory/device_directory.h"

#include <utility>

#include "directory/directory_lock.h"

namespace netvan {

// The caller must hold the lock. This creates the entry on first use, and the unique_ptr keeps its
// address fixed across map changes, which bySession_ relies on.
DeviceEntry& DeviceDirectory::entryLocked(const std::string& name) {
    auto found = byName_.find(name);
    if (found == byName_.end()) {
        auto entry = std::make_unique<DeviceEntry>();
        entry->deviceName = name;
        found = byName_.emplace(name, std::move(entry)).first;
    }
    return *found->second;
}

bool DeviceDirectory::withEntry(const std::string& name, bool create,
                                const std::function<void(DeviceEntry&)>& use) {
    DirectoryLock lock(mutex_);
    // Without create, a missing name stays absent and use is not called; otherwise use runs while
    // the lock is held.
    if (!create && byName_.find(name) == byName_.end()) return false;
    use(entryLocked(name));
    return true;
}

std::optional<DeviceEntry> DeviceDirectory::findEntry(const std::string& name) const {
    DirectoryLock lock(mutex_);
    const auto found = byName_.find(name);
    if (found == byName_.end()) return std::nullopt;
    DeviceEntry copy = *found->second;
    // The returned copy carries no engine reference.
    copy.engine.reset();
    return copy;
}

void DeviceDirectory::registerSession(const std::string& name, std::int32_t session) {
    std::shared_ptr<ChannelDataEngine> staleEngine;  // ends after the lock is released
    DirectoryLock lock(mutex_);
    DeviceEntry& entry = entryLocked(name);
    // The old key is dropped first, so an entry is never indexed under two handles.
    if (entry.session != kNoSession) bySession_.erase(entry.session);
    entry.session = session;
    // Passing kNoSession only closes the entry's session.
    if (session == kNoSession) return;
    const auto [slot, inserted] = bySession_.try_emplace(session, &entry);
    if (!inserted && slot->second != &entry) {
        // The handle belonged to another device whose connection was closed
        // without the call-back: that device no longer has it.
        slot->second->session = kNoSession;
        // The other entry's engine leaves through staleEngine, which is destroyed after the lock.
        staleEngine = std::move(slot->second->engine);
        slot->second = &entry;
    }
}

bool DeviceDirectory::forgetSession(std::int32_t session) {
    std::shared_ptr<ChannelDataEngine> engine;  // declared first: destroyed after the lock
    DirectoryLock lock(mutex_);
    const auto found = bySession_.find(session);
    if (found == bySession_.end()) return false;
    // The entry stays in byName_ with its name and other fields; only its engine and session go.
    engine = std::move(found->second->engine);
    found->second->session = kNoSession;
    bySession_.erase(found);
    return true;
}

void DeviceDirectory::endOutside(std::unique_ptr<DeviceEntry> entry, EntryEnder& ender, bool saveResolver) {
    // Resolver text is saved only when asked and non-empty: clear asks, removeEntry does not.
    if (saveResolver && !entry->resolverText.empty()) ender.saveResolverText(entry->deviceName, entry->resolverText);
    // The engine is released before the session is hung up and the tunnel is ended.
    entry->engine.reset();
    if (entry->session != kNoSession) ender.hangUp(entry->session);
    if (entry->tunnelProcess != kNoTunnelProcess) ender.endTunnel(entry->tunnelProcess);
}

void DeviceDirectory::removeEntry(const std::string& name, EntryEnder& ender) {
    std::unique_ptr<DeviceEntry> entry;
    {
        DirectoryLock lock(mutex_);
        auto found = byName_.find(name);
        if (found == byName_.end()) return;
        entry = std::move(found->second);
        byName_.erase(found);
        // The session key goes too, so bySession_ never points at the moved-out entry.
        if (entry->session != kNoSession) bySession_.erase(entry->session);
    }
    endOutside(std::move(entry), ender, false);
}

void DeviceDirectory::clear(EntryEnder& ender) {
    std::map<std::string, std::unique_ptr<DeviceEntry>> entries;
    {
        DirectoryLock lock(mutex_);
        // The swap empties both maps at once under the lock, and each entry is ended afterwards
        // without it.
        entries.swap(byName_);
        bySession_.clear();
    }
    for (auto& [name, entry] : entries) endOutside(std::move(entry), ender, true);
}

std::shared_ptr<ChannelDataEngine> DeviceDirectory::channelEngineOf(std::int32_t session) const {
    DirectoryLock lock(mutex_);
    const auto found = bySession_.find(session);
    // A shared_ptr copy is returned, so the engine outlives a later detach for as long as the
    // caller holds it.
    return found == bySession_.end() ? nullptr : found->second->engine;
}

std::optional<std::string> DeviceDirectory::deviceOf(std::int32_t session) const {
    DirectoryLock lock(mutex_);
    const auto found = bySession_.find(session);
    if (found == bySession_.end()) return std::nullopt;
    return found->second->deviceName;
}

bool DeviceDirectory::attachEngine(std::int32_t session, std::shared_ptr<ChannelDataEngine> engine) {
    std::shared_ptr<ChannelDataEngine> previous;  // ends after the lock is released
    DirectoryLock lock(mutex_);
    const auto found = bySession_.find(session);
    if (found == bySession_.end()) return false;
    // The old engine moves into previous and is destroyed once the lock is released.
    previous = std::exchange(found->second->engine, std::move(engine));
    return true;
}

bool DeviceDirectory::invariantHolds() const {
    DirectoryLock lock(mutex_);
    std::size_t open = 0;
    for (const auto& [name, entry] : byName_) {
        if (name != entry->deviceName) return false;
        if (entry->session == kNoSession) continue;
        ++open;
        const auto found = bySession_.find(entry->session);
        // Every entry with a session must be the one its key points to.
        if (found == bySession_.end() || found->second != entry.get()) return false;
    }
    // Every key refers to an entry of the map whose session is that key.
    return open == bySession_.size();
}

std::size_t DeviceDirectory::entryCount() const {
    DirectoryLock lock(mutex_);
    return byName_.size();
}

std::vector<std::int32_t> DeviceDirectory::sessions() const {
    DirectoryLock lock(mutex_);
    std::vector<std::int32_t> keys;
    for (const auto& [session, entry] : bySession_) keys.push_back(session);
    return keys;
}

DeviceDirectory& deviceDirectory() {
    // The directory is allocated once and never deleted, so it stays usable during static
    // destruction.
    static DeviceDirectory* const directory = new DeviceDirectory;
    return *directory;
}

}  // namespace netvan
