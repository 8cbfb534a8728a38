// FlashPatch: repairs one connected, idle device: the program image in its
// flash sector (erased and written anew, then verified) and the program
// loaded in the signal processor (one word, verified), then restarts the
// processor.
#ifndef FIXTOOL_FLASH_PATCH_H
#define FIXTOOL_FLASH_PATCH_H

#include <cstdint>

#include "fixtool/action_context.h"

namespace fixtool {

// The flash image read back differs from the image written.
inline constexpr std::int32_t kFlashVerifyFailed = -2311;
// The word written to the loaded program reads back wrong.
inline constexpr std::int32_t kProgramVerifyFailed = -5;
// The flash sector stayed busy after the erase command.
inline constexpr std::int32_t kEraseTimeout = -430;
// The processor did not run again after the restart request (it is halted again).
inline constexpr std::int32_t kRestartTimeout = KLTCP_ERR_TIMEOUT;

inline constexpr std::uint32_t kEraseWaitMs = 15000;
inline constexpr std::uint32_t kRestartWaitMs = 10000;

// The flash erase command sequence for the program sector, then the wait
// until the sector is no longer busy. 0, kEraseTimeout or the failing call's code.
std::int32_t EraseProgramSector(ActionContext& context, std::uint32_t connection);

// Returns 0 on success, else the first failure of the patch steps, or the
// failure of the restart (kRestartTimeout when the processor did not run
// again within 10 s and was halted again).
std::int32_t FlashPatch(ActionContext& context, std::uint32_t connection);

}  // namespace fixtool

#endif
