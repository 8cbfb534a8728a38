// RestoreFlash: writes a flash backup file back into a device's program
// sector, with the erase, write and verification of the fix.
#ifndef FIXTOOL_FLASH_RESTORE_H
#define FIXTOOL_FLASH_RESTORE_H

#include <cstdint>
#include <string>

#include "fixtool/action_context.h"

namespace fixtool {

// Reads and checks the file whole first (flash_backup.h: its size, and unless
// `force` a program image the tool knows); nothing is sent to the device when
// it is refused. Then: the device's status (the types with the defect only,
// never one in use by another PC), a connection, a backup of what the sector
// holds now, and the image written and verified. Every step is logged.
// Returns 0, the refusal (kBackupFileUnusable, kBackupFileInvalid), the tool's
// own codes of the fix (kNotAffected, kInUseByOtherPc), or the failing step's code.
std::int32_t RestoreFlash(ActionContext& context, const std::string& nameOrAddress, const std::string& path,
                          bool force);

}  // namespace fixtool

#endif
