/*
 * Builds the dispatcher for the simulated devices by adding each protocol's handlers in turn.
 * Order matters where handlers build on others: the device model wraps file commands that must
 * already be registered, and the NetBIOS requests receive what the file commands and command
 * channels returned.
 */
#include "kvt/devsim/device_protocol.h"

#include "admin_datagrams/admin_datagrams.h"
#include "command_channels/command_channels.h"
#include "discovery/discovery_handlers.h"
#include "file_commands/file_commands.h"
#include "kvt/devsim/device_model.h"
#include "kvt/devsim/memory_commands.h"
#include "netbios/netbios_requests.h"
#include "session_commands/session_commands.h"
#include "xmlrpc_service/xmlrpc_service.h"

namespace kvt::devsim {

Dispatcher device_protocol() {
    Dispatcher dispatcher;
    add_discovery_handlers(dispatcher);
    const auto files = add_file_commands(dispatcher);
    add_memory_commands(dispatcher);
    add_device_model_commands(dispatcher);  // around the file commands
    add_admin_datagrams(dispatcher);
    const auto channels = add_command_channels(dispatcher);
    add_session_commands(dispatcher);
    add_xmlrpc_service(dispatcher);
    netbios::add_netbios_requests(dispatcher, {files, channels});
    return dispatcher;
}

}  // namespace kvt::devsim
