// The handlers behind add_file_commands, one per command.
#pragma once

#include "file_commands.h"
#include "kvt/devsim/request.h"

namespace kvt::devsim {

// Each handler reads its request, writes any answer through it and returns whether the connection
// goes on; `commands` supplies per-device settings and the request record.
Next serve_file_write(Device& device, Request& request, FileCommands& commands);
Next serve_file_read(Device& device, Request& request, FileCommands& commands);
Next serve_file_version(Device& device, Request& request, FileCommands& commands);
Next serve_update_validity(Device& device, Request& request, FileCommands& commands);

}  // namespace kvt::devsim
