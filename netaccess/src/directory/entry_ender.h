// What the directory does with the outside resources of an entry that it
// removes: the device link's hang-up, the tunnel process, the settings store.
// The directory calls these only after it has let go of its lock.
#pragma once

#include <cstdint>
#include <string>

#include "directory/device_entry.h"

namespace netvan {

class EntryEnder {
  public:
    virtual ~EntryEnder() = default;
    // Closes the session without the call-back (NetHangup).
    virtual void hangUp(std::int32_t session) = 0;
    // Terminates the tunnel process (exit code 0) and closes its handle.
    virtual void endTunnel(std::int64_t process) = 0;
    // Stores the resolver text in the device's settings record (created when
    // the device has none) and saves it.
    virtual void saveResolverText(const std::string& deviceName, const std::string& resolverText) = 0;
};

}  // namespace netvan
