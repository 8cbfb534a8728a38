// FileFix: repairs the affected KLB program image files of an installation on
// the PC ("Select and fix firmware files").
#ifndef FIXTOOL_FILE_FIX_H
#define FIXTOOL_FILE_FIX_H

#include <array>
#include <cstdint>
#include <string_view>

#include "fixtool/message_display.h"
#include "fixtool/tool_log.h"

namespace fixtool {

// The files that carry the defect, in the order in which they are handled.
inline constexpr std::array<std::string_view, 2> kAffectedFileNames = {"DADspDAB4k.klb", "Klc54prg.klb"};

// Given the path of any file the user chose, fixes each affected file that
// lies in the same folder ("/" separates folders; a path without one names a
// file in the current folder). Absent files are skipped silently. Each file
// is read whole, searched (file layout) and, when the pattern is found
// unpatched, its data words are written back in place; nothing is written
// otherwise. Every step goes to the log (the caller has started it); a file
// that could not be handled is also shown to the user.
// Returns the last result code: 0, -70 (cannot be opened), -71 (bad or short
// file), -1 (no memory), -5 (bad block), -378 (short write).
std::int32_t FileFix(std::string_view chosenPath, ToolLog& log, MessageDisplay& messages);

}  // namespace fixtool

#endif
