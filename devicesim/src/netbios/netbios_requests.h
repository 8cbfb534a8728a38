// The NetBIOS request handlers, one file per family. Requests that exist on
// the TCP connections too are answered from the same device state: the
// firmware update validity answer (FileCommands) and the trigger
// configuration (CommandChannels).
#pragma once

#include <memory>

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {
class FileCommands;
class CommandChannels;
}  // namespace kvt::devsim

namespace kvt::devsim::netbios {

struct SharedState {
    std::shared_ptr<FileCommands> files;
    std::shared_ptr<CommandChannels> channels;
};

// Every request code of the NetBIOS sessions.
void add_netbios_requests(Dispatcher& dispatcher, const SharedState& shared);

void add_memory_requests(Dispatcher& dispatcher);  // 1, 2, 3, 4, 0x10, 0x11, 0x17, 0x1B, 0x22, 0x24
void add_flash_requests(Dispatcher& dispatcher);   // 9, 0x0A, 0x0B, 0x0C
void add_device_requests(Dispatcher& dispatcher);  // 8, 0x0D, 0x14, 0x15, 0x16, 0x1A, 0x1C, 0x1D, 0x20, 0x21
void add_stream_requests(Dispatcher& dispatcher);  // 56
void add_shared_requests(Dispatcher& dispatcher, const SharedState& shared);  // 0x0E, 0x0F, 0x27, 0x28

}  // namespace kvt::devsim::netbios
