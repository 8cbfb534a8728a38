#include <kltcp20_status.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/file_transfer.h"
#include "files/local_file.h"
#include "files/program_kind.h"
#include "firmware/firmware.h"
#include "firmware/firmware_paths.h"

namespace kltcp {

std::int32_t verifyDeviceFile(CommandLink& link, const char* localPath, std::string_view devicePath) {
    auto file = LocalFile::openForReading(localPath);
    if (!file) return KLTCP_ERR_FILEOPEN;
    const auto size = file->size();
    if (!size) return KLTCP_ERR_NOTFOUND;
    // An empty file cannot be the program; a device file cannot be read
    // beyond 4 GiB, so a larger local file cannot match it.
    if (*size == 0 || *size > UINT32_MAX) return KLTCP_ERR_MISMATCH;

    std::vector<std::uint8_t> local(FileReadPieceBytes);
    std::vector<std::uint8_t> device(FileReadPieceBytes);
    std::int32_t lastRead = KLTCP_OK;
    for (std::uint64_t offset = 0; offset < *size;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(*size - offset, FileReadPieceBytes));
        if (file->read(std::span(local).first(wanted)) != wanted) return KLTCP_ERR_NOTFOUND;
        std::uint32_t length = 0;
        lastRead = readDeviceFile(link, devicePath, static_cast<std::uint32_t>(offset),
                                  std::span(device).first(wanted), length);
        if (lastRead != KLTCP_OK && lastRead != KLTCP_MORE_DATA) return lastRead;
        if (length < wanted || std::memcmp(local.data(), device.data(), wanted) != 0)
            return KLTCP_ERR_MISMATCH;
        offset += wanted;
    }
    // The device file goes on behind the last byte of the local file.
    return lastRead == KLTCP_MORE_DATA ? KLTCP_ERR_MISMATCH : KLTCP_OK;
}

std::int32_t verifyFirmware(CommandLink& link, std::uint16_t kind, const char* localPath) {
    return verifyDeviceFile(link, localPath, kind == KlifpcKind ? KlifpcProgramPath : PackageVerifyPath);
}

}  // namespace kltcp
