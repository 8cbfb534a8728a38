#include <kltcp20_status.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "files/file_link.h"
#include "files/file_requests.h"
#include "files/file_transfer.h"
#include "files/local_file.h"
#include "files/piece_stream.h"

namespace kltcp {

std::int32_t readDeviceFile(CommandLink& link, std::string_view devicePath, std::uint32_t offset,
                            std::span<std::uint8_t> buffer, std::uint32_t& length) {
    // A request for nothing would be answered all the same, and that answer
    // would be left in the stream for the next command to take as its own.
    if (buffer.empty()) {
        length = 0;
        return KLTCP_MORE_DATA;
    }
    const auto wanted = static_cast<std::uint32_t>(buffer.size());
    if (const std::int32_t status = sendFileRequest(link, fileReadRequest(devicePath, wanted, offset));
        status != KLTCP_OK) {
        length = wanted;
        return status;
    }
    const PieceReadResult result = readPieces(link, buffer, fileAnswerTimeout(link));
    length = result.length;
    return result.status;
}

std::int32_t copyDeviceFile(CommandLink& link, std::string_view devicePath, const char* localPath) {
    auto file = LocalFile::createForWriting(localPath);
    if (!file) return KLTCP_ERR_FILEOPEN;
    std::vector<std::uint8_t> buffer(FileReadPieceBytes);
    for (std::uint32_t offset = 0;;) {
        std::uint32_t length = 0;
        const std::int32_t status = readDeviceFile(link, devicePath, offset, buffer, length);
        if (status != KLTCP_OK && status != KLTCP_MORE_DATA) return status;
        if (!file->writeAll(std::span(buffer).first(length))) return KLTCP_ERR_NOTFOUND;
        if (status == KLTCP_OK) return file->close() ? KLTCP_OK : KLTCP_ERR_NOTFOUND;
        // Guards against a device that keeps saying "more" without moving on.
        if (length == 0) return KLTCP_ERR_ANSWER;
        if (length > UINT32_MAX - offset) return KLTCP_ERR_RANGE;
        offset += length;
    }
}

}  // namespace kltcp
