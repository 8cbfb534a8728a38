#include <kltcp20_status.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "commands/command_io.h"
#include "files/file_requests.h"
#include "files/file_transfer.h"
#include "files/local_file.h"

namespace kltcp {
namespace {

// The local file is read in blocks of at most this many bytes.
constexpr std::size_t LocalReadBlockBytes = 65534;

std::int32_t sendBytes(CommandLink& link, const std::vector<std::uint8_t>& bytes) {
    return sendInPieces(link, bytes.data(), bytes.size());
}

}  // namespace

std::int32_t writeDeviceFile(CommandLink& link, std::string_view devicePath,
                             std::span<const std::uint8_t> data) {
    const std::vector<std::uint8_t> header =
        fileWriteHeader(devicePath, static_cast<std::uint32_t>(data.size()));
    if (const std::int32_t status = sendBytes(link, header); status != KLTCP_OK) return status;
    return sendInPieces(link, data.data(), data.size());
}

std::int32_t copyLocalFile(CommandLink& link, const char* localPath, std::string_view devicePath) {
    std::vector<std::uint8_t> request;
    {
        auto file = LocalFile::openForReading(localPath);
        if (!file) return KLTCP_ERR_FILEOPEN;
        const auto size = file->size();
        if (!size) return KLTCP_ERR_FILEOPEN;
        if (*size == 0) return KLTCP_ERR_FILEREAD;
        if (*size > UINT32_MAX) return KLTCP_ERR_RANGE;
        // The whole request is built before anything is sent, so that a file
        // that cannot be read leaves the connection untouched.
        request = fileWriteHeader(devicePath, static_cast<std::uint32_t>(*size));
        std::size_t at = request.size();
        request.resize(at + *size);
        while (at < request.size()) {
            const std::size_t block = std::min(LocalReadBlockBytes, request.size() - at);
            if (file->read({request.data() + at, block}) != block) return KLTCP_ERR_FILEREAD;
            at += block;
        }
    }
    return sendBytes(link, request);
}

}  // namespace kltcp
