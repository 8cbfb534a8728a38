/*
 * Builds and sends small-file requests. The request is laid out at fixed offsets and carries
 * content only in write mode. It goes out through requestAnswer with the SmallFileAnswer layout,
 * and the answer's text is handed back only when the device reports success.
 */
#include "admin/small_files.h"

#include <kltcp20_status.h>

namespace kltcp::admin {
namespace {

// The size includes the zero byte after the content, so a read request is exactly 88 bytes and a
// write of 10 characters is 98.
constexpr std::size_t RequestSize = 88;  // the content's zero byte included
constexpr std::size_t ModeAt = 21;
constexpr std::size_t PathAt = 23;
constexpr std::size_t ContentAt = 87;

}  // namespace

// Type 13 answers of at least 74 bytes, read up to 360, with the PC address at 4, the result at 8
// and the text at 10.
const AnswerLayout SmallFileAnswer{AdminType::SmallFileAnswer, 74, 360, std::nullopt, 4, 8, 10};

std::int32_t buildSmallFileRequest(std::string_view device, std::uint16_t mode, std::string_view path,
                                   std::string_view content, Bytes& request) {
    const bool writing = mode == static_cast<std::uint16_t>(SmallFileMode::Write);
    if (path.size() > MaxSmallFilePath || (writing && content.size() > MaxSmallFileContent))
        return KLTCP_ERR_ARG;
    // Read and delete requests drop any content they are given.
    if (!writing) content = {};
    request = adminRequest(AdminType::SmallFile, RequestSize + content.size());
    putDeviceName(request, 4, device);
    putU16(request, ModeAt, mode);
    putBytes(request, PathAt, path);
    putBytes(request, ContentAt, content);
    return KLTCP_OK;
}

std::int32_t accessSmallFile(const AdminLink& link, std::uint16_t mode, std::string_view path,
                             std::string_view content, std::string* text) {
    Bytes request;
    if (const std::int32_t code = buildSmallFileRequest(link.device, mode, path, content, request);
        code != KLTCP_OK) {
        return code;
    }
    ReceivedAnswer answer;
    const std::int32_t code = requestAnswer(link, request, SmallFileAnswer, 0, ShortAdminAttempts, answer);
    if (code != KLTCP_OK) return code;
    // `text` is left untouched on a device failure or when it is null. The device's result is
    // returned, not the transport's.
    if (answer.result == KLTCP_OK && text != nullptr) *text = std::string(textIn(answer.body));
    return answer.result;
}

}  // namespace kltcp::admin
