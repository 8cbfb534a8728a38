/*
 * Restores a device's program sector from a backup file. The file is read and checked first, then
 * the tool registers to the net. The device is checked for an affected type and for a connection
 * from another PC. Over a new connection, the sector's current content is backed up before the
 * file's image is written and verified.
 */
#include "fixtool/flash_restore.h"

#include <vector>

#include "device_connection.h"
#include "device_status.h"
#include "fixtool/device_fix.h"
#include "fixtool/flash_backup.h"
#include "fixtool/flash_patch.h"
#include "fixtool/result_ok.h"
#include "log_steps.h"
#include "registration.h"

namespace fixtool {
namespace {

// If the current content cannot be backed up, nothing is written; if the write fails, the log
// names the file that holds the earlier content.
std::int32_t restoreOnConnection(ActionContext& context, const std::string& name, std::uint32_t connection,
                                 const std::vector<std::uint16_t>& image) {
    std::vector<std::uint16_t> current(kProgramImageWords, 0);
    std::int32_t code = context.link.readBlock(connection, kProgramSectorAddress, current);
    if (code != 0) {
        logCode(context.log, "Firmware could not be read: ", code);
        return code;
    }
    std::string path;
    // This backup is written before the erase, so the sector's earlier content survives even when
    // the restore fails.
    code = backUpProgramImage(context.log, name, current, path);
    if (code != 0) {
        return code;
    }
    code = WriteProgramImage(context, connection, image);
    if (code == 0) {
        logText(context.log, "Flash restored!\n");
    } else {
        logNamed(context.log, "Flash not restored, what it held before lies in ", path, "!\n");
    }
    return code;
}

std::int32_t restoreDevice(ActionContext& context, std::uint32_t registration, const std::string& name,
                           const std::vector<std::uint16_t>& image) {
    const DeviceStatus status = readDeviceStatus(context, registration, name);
    if (!ResultOk(status.code)) {
        return status.code;
    }
    if (!affectedDeviceType(status.type)) {
        logTypeNotAffected(context.log, status.type);
        return kNotAffected;
    }
    // A device connected to another PC is refused before any connection is opened.
    if (status.connected) {
        logConnectedTo(context.log, status.connectedPc);
        return kInUseByOtherPc;
    }
    DeviceConnection connection(context.link);
    const std::int32_t code = connection.open(registration, status.address, context.portText);
    if (!ResultOk(code)) {
        logCode(context.log, "Connection to device could not be established: ", code);
        return code;
    }
    return restoreOnConnection(context, name, connection.handle(), image);
}

}  // namespace

std::int32_t RestoreFlash(ActionContext& context, const std::string& nameOrAddress, const std::string& path,
                          bool force) {
    logNamed(context.log, "Restoring the flash of device ", nameOrAddress, " from " + path + "!\n");
    const FlashBackup backup = readFlashBackup(path, force);
    if (backup.code != 0) {
        // No registration is made for a refused file, so nothing has to be released.
        context.log.beginMessage()
            .append("Backup file refused: ")
            .append(backup.problem)
            .appendFormat(": %i!\n", backup.code)
            .write();
        return backup.code;
    }
    std::uint32_t registration = kNoHandle;
    std::int32_t code = registerForAction(context, registration);
    if (!ResultOk(code)) {
        return code;
    }
    // The registration is released whatever restoreDevice returns; it is skipped only when
    // registering failed.
    code = restoreDevice(context, registration, nameOrAddress, backup.words);
    context.link.unregisterFromNet(registration);
    return code;
}

}  // namespace fixtool
