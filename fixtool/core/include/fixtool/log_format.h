// The texts of the tool log: the time-stamp prefix of a message, the log file
// name, and how a message is cut into the lines of the log sink.
#ifndef FIXTOOL_LOG_FORMAT_H
#define FIXTOOL_LOG_FORMAT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fixtool/wall_clock.h"

namespace fixtool {

// The program name as it appears in the log file name.
inline constexpr std::string_view kProgramName = "Fixwell";
inline constexpr std::string_view kLogFileFailedText =
    "Logfile could not be opened! Maybe the directory is read only.\n";
// Only this many characters of a message reach the log sink; the file gets all.
inline constexpr std::size_t kSinkTextLimit = 999;

// "2013.02.03 14:05:09.042: " (note the blank after the colon).
std::string timeStampPrefix(const LocalDateTime& time);

// "Fixwell_2013-02-03_14-05-09.log"
std::string logFileName(const LocalDateTime& time);

// The backup file of a device's flash program image:
// "KVT-FIX1_2013-02-03_14-05-09_flash.bin". Characters of the network name
// other than letters, digits, "-", "_" and "." become "_", so that a name
// typed by the user can never lead the file into another folder.
std::string flashBackupFileName(std::string_view networkName, const LocalDateTime& time);

// The sink lines of a message: its first kSinkTextLimit characters split at
// each "\n". A piece ended by "\n" is a line even when empty; a last piece
// without "\n" is a line only when it is not empty. The views point into text.
std::vector<std::string_view> sinkLines(std::string_view text);

}  // namespace fixtool

#endif
