/*
 * Starts and ends the library's process-wide state. Ending clears the device directory through a
 * LibraryEntryEnder, so each removed entry is hung up, its tunnel process ended and its resolver
 * text saved.
 */
#include "lifecycle/library_lifecycle.h"

#include <kltcp20.h>

#include "channel_data/direct_receive.h"
#include "directory/device_directory.h"
#include "frame/export_guard.h"
#include "sessions/open_mutex.h"
#include "sessions/settings_access.h"
#include "tunnel/tunnel_control.h"

namespace netvan {

namespace {

class LibraryEntryEnder final : public EntryEnder {
  public:
    void hangUp(std::int32_t session) override { NetHangup(static_cast<std::uint32_t>(session)); }
    void endTunnel(std::int64_t process) override { endTunnelProcess(process); }
    void saveResolverText(const std::string& deviceName, const std::string& resolverText) override {
        netvan::saveResolverText(deviceName, resolverText);
    }
};

}  // namespace

EntryEnder& libraryEntryEnder() {
    // Allocated once and never freed, so endLibrary can still use it at process exit.
    static LibraryEntryEnder* const ender = new LibraryEntryEnder;  // used at exit too
    return *ender;
}

void startLibrary() {
    openMutex();
}

void endLibrary() {
    // guarded keeps an exception from the directory clear from escaping and from skipping
    // releaseDirectReceive; the status it returns is dropped.
    guarded([] {
        deviceDirectory().clear(libraryEntryEnder());
        return 0;
    });
    releaseDirectReceive();
}

}  // namespace netvan
