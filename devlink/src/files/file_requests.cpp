/*
 * Builds the byte requests for the device's file write, read and version commands. Each starts
 * with a RequestBuilder given the command, the header length and one 32-bit value, then carries
 * the 16-bit path length and the zero-terminated path. The read adds the offset after the path,
 * and the version request puts the search pattern between the length field and the path. The
 * header lengths are summed by hand, so they must match what is appended.
 */
#include "files/file_requests.h"

#include "connection/frame_header.h"

namespace kltcp {
namespace {

constexpr std::uint16_t PathLengthFieldSize = 2;

std::uint16_t pathBytes(std::string_view devicePath) {
    // Path size plus terminator. Checked paths are under 256 bytes, so this fits 16 bits; for
    // example "a/b" gives 4.
    return static_cast<std::uint16_t>(devicePath.size() + 1);
}

RequestBuilder& appendTerminated(RequestBuilder& request, std::string_view devicePath) {
    // The terminator is appended separately because a string_view need not end in one, so it is
    // never read from the view.
    const char terminator = '\0';
    return request.raw(devicePath.data(), devicePath.size()).raw(&terminator, 1);
}

// Appends the path length field and the zero-terminated path.
RequestBuilder& appendPath(RequestBuilder& request, std::string_view devicePath) {
    return appendTerminated(request.u16(pathBytes(devicePath)), devicePath);
}

}  // namespace

std::vector<std::uint8_t> fileWriteHeader(std::string_view devicePath, std::uint32_t fileSize) {
    const auto headerLength =
        static_cast<std::uint16_t>(FrameHeaderSize + PathLengthFieldSize + pathBytes(devicePath));
    // For a 3-byte path the header length is FrameHeaderSize + 2 + 4, and the third value is the
    // size the contents will have.
    RequestBuilder request(FileWriteCommand, headerLength, fileSize);
    return appendPath(request, devicePath).bytes();
}

std::vector<std::uint8_t> fileReadRequest(std::string_view devicePath, std::uint32_t wanted,
                                          std::uint32_t offset) {
    const auto headerLength = static_cast<std::uint16_t>(FrameHeaderSize + PathLengthFieldSize +
                                                         pathBytes(devicePath) + sizeof offset);
    // The read adds the 4 offset bytes to the header length and carries the wanted count in the
    // third value.
    RequestBuilder request(FileReadCommand, headerLength, wanted);
    return appendPath(request, devicePath).u32(offset).bytes();
}

std::vector<std::uint8_t> fileVersionRequest(std::string_view devicePath, const VersionPattern& pattern) {
    const auto headerLength = static_cast<std::uint16_t>(FrameHeaderSize + PathLengthFieldSize +
                                                         pattern.size() + pathBytes(devicePath));
    RequestBuilder request(FileVersionCommand, headerLength, 0);
    // The length field still counts only the path, although the pattern sits between it and the
    // path.
    request.u16(pathBytes(devicePath)).raw(pattern.data(), pattern.size());
    return appendTerminated(request, devicePath).bytes();
}

}  // namespace kltcp
