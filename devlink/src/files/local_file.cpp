/*
 * Wraps a stdio stream for the local file transfers. The factories open it, give it a 64 KiB
 * buffer and hand it to the object, whose unique_ptr closes it on destruction. size() seeks to the
 * end and back, so it belongs before any read. close() releases the stream first so the closer
 * does not run on it again.
 */
#include "files/local_file.h"

#include <filesystem>
#include <system_error>

namespace kltcp {

namespace {

// Files move in pieces of about 8 KiB: a larger buffer than stdio's default
// saves most of the system calls.
constexpr std::size_t FileBufferBytes = 1 << 16;

void useLargeBuffer(std::FILE* file) {
    // setvbuf must come before the first read or write on a stream, which is why both factories
    // call it straight after fopen.
    std::setvbuf(file, nullptr, _IOFBF, FileBufferBytes);
}

}  // namespace

std::optional<LocalFile> LocalFile::openForReading(const char* path) {
    std::error_code ignored;
    // On POSIX systems fopen can open a folder for reading, so folders are refused first. An error
    // from the check counts as not a folder and leaves fopen to fail.
    if (std::filesystem::is_directory(path, ignored)) return std::nullopt;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::nullopt;
    useLargeBuffer(file);
    return LocalFile(file);
}

std::optional<LocalFile> LocalFile::createForWriting(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return std::nullopt;
    useLargeBuffer(file);
    return LocalFile(file);
}

std::optional<std::uint64_t> LocalFile::size() {
    if (fseeko(file_.get(), 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ftello(file_.get());
    // A failed seek back to the start also gives no size, since later reads would otherwise begin
    // at the end.
    if (end < 0 || fseeko(file_.get(), 0, SEEK_SET) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

std::size_t LocalFile::read(std::span<std::uint8_t> buffer) {
    return std::fread(buffer.data(), 1, buffer.size(), file_.get());
}

bool LocalFile::failed() const {
    return std::ferror(file_.get()) != 0;
}

bool LocalFile::writeAll(std::span<const std::uint8_t> data) {
    return std::fwrite(data.data(), 1, data.size(), file_.get()) == data.size();
}

bool LocalFile::close() {
    return std::fclose(file_.release()) == 0;
}

}  // namespace kltcp
