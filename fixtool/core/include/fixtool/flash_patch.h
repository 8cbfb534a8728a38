// FlashPatch: repairs one connected, idle device: the program image in its
// flash sector (erased and written anew, then verified) and the program
// loaded in the signal processor (one word, verified), then restarts the
// processor.
//
// No interruption may leave the sector half written: before the first erase
// the image read is kept (FlashCopy) and written to a backup file beside the
// log file; once an erase or a write has failed, every later try writes the
// whole patched image from that copy instead of reading the flash anew. A
// processor that was halted is restarted over a new connection when the one
// in use is lost.
#ifndef FIXTOOL_FLASH_PATCH_H
#define FIXTOOL_FLASH_PATCH_H

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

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

// What a fix run keeps of one device's program sector, from before its first
// erase to the end of the run.
struct FlashCopy {
    enum class Content {
        Untouched,  // not erased by this run
        Unknown,    // an erase or write was begun and not verified: not a whole image
        Patched,    // verified as the patched image
        Original,   // verified as the image read before the first erase
    };
    std::vector<std::uint16_t> original;  // kProgramImageWords words as read before the first erase
    std::vector<std::uint16_t> patched;
    std::string backupPath;  // the backup file of `original`
    Content flash = Content::Untouched;
    // The run asked the processor to halt and has not seen it run again.
    bool halted = false;
    // The run halted the processor and has not seen the loaded program fixed
    // and the processor running again since: a later try checks it anew
    // whatever the flash holds.
    bool loadedUnconfirmed = false;

    bool kept() const noexcept { return !original.empty(); }
};

// Opens a new connection to the device when the one in use was lost: closes
// the old handle, then sets `connection` to the new one. Returns the status.
using Reconnect = std::function<std::int32_t(std::uint32_t& connection)>;

// The flash erase command sequence for the program sector, then the wait
// until the sector is no longer busy. 0, kEraseTimeout or the failing call's code.
std::int32_t EraseProgramSector(ActionContext& context, std::uint32_t connection);

// Erase, write (acknowledged block write) and word-by-word verification of a
// whole image in the program sector, each failure logged. 0, the failing
// step's code, or kFlashVerifyFailed.
std::int32_t WriteProgramImage(ActionContext& context, std::uint32_t connection,
                               std::span<const std::uint16_t> image);

// The restart request, then up to 10 s for the state word to return to 0;
// when it does not, the processor is halted again. 0 (or another success),
// kRestartTimeout, or the failing call's code.
std::int32_t RestartProcessor(ActionContext& context, std::uint32_t connection);

// The patch within a fix run: `copy` lives for the whole run, `networkName`
// names the backup file, `reconnect` (may be empty) reaches the device again.
// `connection` is the handle in use afterwards. Returns 0 on success, else the
// first failure of the patch steps, or the failure of the restart
// (kRestartTimeout when the processor did not run again within 10 s and was
// halted again).
std::int32_t FlashPatch(ActionContext& context, std::uint32_t& connection, FlashCopy& copy,
                        const std::string& networkName, const Reconnect& reconnect);

// One patch on its own: its copy lasts for the call and no new connection is
// opened (a lost processor restart stays lost).
std::int32_t FlashPatch(ActionContext& context, std::uint32_t connection);

}  // namespace fixtool

#endif
