// The version number of a program file on the PC (KLTCP_GetFileVersion).
#pragma once

#include <cstdint>

namespace kltcp {

// Sets `version` to 0, then to the version behind the kind's pattern.
// KLTCP_OK when a version other than 0 was found; KLTCP_ERR_RANGE for a kind
// that is not 4 to 10; KLTCP_ERR_FILEOPEN when the file cannot be opened;
// KLTCP_ERR_NOTFOUND when it cannot be sized or read completely, has no
// pattern, or the version is 0.
std::int32_t localFileVersion(std::uint16_t kind, const char* path, std::uint32_t& version);

}  // namespace kltcp
