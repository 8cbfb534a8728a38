// The process-wide directory of devices: entries by device name (byte order,
// case-sensitive), and the open sessions that refer to them.
// Invariant: an entry whose session is not -1 is the value of exactly that key
// in the session map, and no other key refers to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "directory/device_entry.h"
#include "directory/directory_lock.h"
#include "directory/entry_ender.h"

namespace netvan {

class DeviceDirectory {
  public:
    // Runs `use` on the entry of that name under the lock (it must not call
    // the device link). Without an entry: creates one when `create` is true,
    // else gives false without running `use`.
    bool withEntry(const std::string& name, bool create, const std::function<void(DeviceEntry&)>& use);
    // A copy of the entry's fields (without the engine), or nothing.
    std::optional<DeviceEntry> findEntry(const std::string& name) const;

    // Stores `session` as the device's session (creating the entry), dropping
    // its previous session key; a session key that referred to another entry
    // (a connection closed without the call-back whose handle came back) is
    // taken from that entry, so the invariant holds.
    void registerSession(const std::string& name, std::int32_t session);
    // Drops the session key, ends the entry's engine and sets its session to
    // -1; the entry stays. False when the key did not exist.
    bool forgetSession(std::int32_t session);
    // Deletes the entry with its session key, hanging up its session without
    // the call-back, ending its tunnel and its engine.
    void removeEntry(const std::string& name, EntryEnder& ender);
    // Deletes every entry in name order as removeEntry does, saving each
    // non-empty resolver text to the settings store first.
    void clear(EntryEnder& ender);

    std::shared_ptr<ChannelDataEngine> channelEngineOf(std::int32_t session) const;
    // The device name of an open session, or nothing.
    std::optional<std::string> deviceOf(std::int32_t session) const;

    // Attaches an engine to the entry of an open session; false without one.
    bool attachEngine(std::int32_t session, std::shared_ptr<ChannelDataEngine> engine);

    bool invariantHolds() const;
    std::size_t entryCount() const;
    std::vector<std::int32_t> sessions() const;

  private:
    mutable kvt::BoundedWaitMutex mutex_;
    std::map<std::string, std::unique_ptr<DeviceEntry>> byName_;
    std::map<std::int32_t, DeviceEntry*> bySession_;

    DeviceEntry& entryLocked(const std::string& name);
    static void endOutside(std::unique_ptr<DeviceEntry> entry, EntryEnder& ender, bool saveResolver);
};

// The directory of the process; never destroyed (the device link may call
// back while the process exits).
DeviceDirectory& deviceDirectory();

}  // namespace netvan
