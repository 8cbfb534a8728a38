// The last step of a fix run for a device whose tries all failed: its program
// sector must hold a whole image and its processor must not stay halted.
#ifndef FIXTOOL_SRC_FLASH_RECOVERY_H
#define FIXTOOL_SRC_FLASH_RECOVERY_H

#include <cstdint>

#include "fixtool/action_context.h"
#include "fixtool/device_fix.h"

namespace fixtool {

// When the run left the sector without a whole image: writes the patched
// image, or else the original one, from the candidate's copy (each verified,
// each over a fresh connection). A processor the run left halted is restarted.
// Does nothing for a device the run left whole and running.
void LeaveWholeImage(ActionContext& context, std::uint32_t registration, FixCandidate& candidate);

// The summary line of a device: "Device NAME: pass!" or ": fail!", for a
// failed device whose sector the run erased also what the flash now holds
// (or which backup file restores it).
std::string summaryLine(const FixCandidate& candidate);

}  // namespace fixtool

#endif
