// The backup file of a device's flash program image: the 0x8000 words of the
// program sector as raw little-endian words (64 KiB), written beside the log
// file before the sector is first erased, and read back to restore a device.
#ifndef FIXTOOL_FLASH_BACKUP_H
#define FIXTOOL_FLASH_BACKUP_H

#include <kltcp20_status.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fixtool/device_words.h"
#include "fixtool/tool_log.h"

namespace fixtool {

inline constexpr std::size_t kFlashBackupBytes = kProgramImageWords * 2;
// The backup file cannot be created or written whole; also a backup file that
// cannot be read.
inline constexpr std::int32_t kBackupFileUnusable = KLTCP_ERR_FILEOPEN;
// A backup file of the wrong size, or one that holds no program image the tool
// knows.
inline constexpr std::int32_t kBackupFileInvalid = KLTCP_ERR_FILEREAD;

// Creates the file `fileName` in `folder` and writes the words to it, flushed
// to the disk. An existing file is never replaced: the name then gets "-2",
// "-3", ... before its ".bin". Returns 0 with `path` set, or kBackupFileUnusable.
std::int32_t writeFlashBackup(const std::string& folder, const std::string& fileName,
                              std::span<const std::uint16_t> words, std::string& path);

// The backup of a device's program sector before it is erased: the file
// "<network name>_<date>_<time>_flash.bin" in the log's folder, named in the
// log file. A failure is logged ("the flash is left alone"). 0 with `path`
// set, or kBackupFileUnusable.
std::int32_t backUpProgramImage(ToolLog& log, const std::string& networkName,
                                std::span<const std::uint16_t> words, std::string& path);

struct FlashBackup {
    std::int32_t code = 0;  // 0, kBackupFileUnusable or kBackupFileInvalid
    std::string problem;    // what is wrong, for the user; empty on 0
    std::vector<std::uint16_t> words;
};

// Reads a backup file whole and checks it: exactly kFlashBackupBytes bytes,
// and (unless `force`) a flash program image in which the pattern search finds
// the defect or its fix.
FlashBackup readFlashBackup(const std::string& path, bool force);

}  // namespace fixtool

#endif
