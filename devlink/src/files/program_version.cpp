/*
 * Asks the device for an installed program's version. It sends a file version request that names
 * the program's path and the kind's pattern, then reads a fixed 6-byte answer.
 */
#include <kltcp20_status.h>

#include <array>
#include <cstdint>
#include <string>

#include "connection/frame_header.h"
#include "files/file_link.h"
#include "files/file_requests.h"
#include "files/file_transfer.h"
#include "files/program_kind.h"

namespace kltcp {

std::int32_t deviceProgramVersion(CommandLink& link, std::uint16_t kind, std::uint16_t& version) {
    const std::string path = installedProgramPath(kind);
    if (const std::int32_t status = sendFileRequest(link, fileVersionRequest(path, versionPattern(kind)));
        status != KLTCP_OK) {
        // After a failed send or receive, `version` is left untouched.
        return status;
    }
    std::array<std::uint8_t, 6> answer{};
    if (const std::int32_t status = link.receiveExact(answer.data(), answer.size(), fileAnswerTimeout(link));
        status != KLTCP_OK) {
        return status;
    }
    // The first two bytes tell whether a version was found. The next four hold it, and only their
    // low 16 bits are kept; 0 means none.
    const bool found = readU16(answer.data()) != 0;
    version = found ? static_cast<std::uint16_t>(readU32(answer.data() + 2)) : 0;
    return KLTCP_OK;
}

}  // namespace kltcp
