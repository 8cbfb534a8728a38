/*
 * Starts and stops a device's tunnel around the shared device directory entry. The entry is
 * touched only inside short withEntry callbacks, while the slow process start and report wait run
 * between them. For that reason a start checks the entry again afterwards and ends its own process
 * if another start stored one first.
 */
#include "tunnel/tunnel_control.h"

#include <kltcp20.h>

#include "directory/device_directory.h"
#include "netvan20_codes.h"
#include "tunnel/remote_access_init.h"

namespace netvan {

std::int32_t startTunnelIfConfigured(const std::string& deviceName) {
    TunnelCommand command;
    deviceDirectory().withEntry(deviceName, false, [&](DeviceEntry& entry) {
        // A command is copied only while no tunnel runs, so a device with a running tunnel, or one
        // without a command, returns 0 below.
        if (entry.tunnelProcess == kNoTunnelProcess) command = entry.tunnelCommand;
    });
    if (command.empty()) return ETHER_OK;
    const TunnelStart started = startTunnelProcess(command, remoteAccessFolder(), tunnelServices());
    if (started.result != ETHER_OK) return started.result;
    const std::string resolver = tunnelResolverText(deviceName, started.address);
    bool kept = false;
    deviceDirectory().withEntry(deviceName, false, [&](DeviceEntry& entry) {
        // Another thread's start won the race: its tunnel stays in force.
        if (entry.tunnelProcess != kNoTunnelProcess) return;
        entry.tunnelProcess = started.process;
        entry.resolverText = resolver;
        kept = true;
    });
    if (!kept) {
        // The losing start's process is ended, so only the stored tunnel stays running.
        endTunnelProcess(started.process);
        return ETHER_OK;
    }
    // The resolver data goes to the device link only after the process has been stored in the
    // entry.
    KLTCP_AddIPResolverData(deviceName.c_str(), resolver.c_str());
    return ETHER_OK;
}

bool stopTunnel(const std::string& deviceName) {
    std::int64_t process = kNoTunnelProcess;
    deviceDirectory().withEntry(deviceName, false, [&](DeviceEntry& entry) {
        process = entry.tunnelProcess;
        // The process is taken out of the entry first and ended afterwards, so a second stop finds
        // nothing and returns false.
        entry.tunnelProcess = kNoTunnelProcess;
    });
    if (process == kNoTunnelProcess) return false;
    endTunnelProcess(process);
    return true;
}

void endTunnelProcess(std::int64_t process) {
    if (process != kNoTunnelProcess) tunnelServices().end(process);
}

TunnelServices& tunnelServices() {
    // The services object is created once on first use and never deleted.
    static TunnelServices* const services = new TunnelServices(platformTunnelServices());
    return *services;
}

}  // namespace netvan
