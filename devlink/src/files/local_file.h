// A file on the PC, closed when the object goes. Reads and writes report how
// much they did, so that callers can tell short transfers apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

namespace kltcp {

class LocalFile {
  public:
    // Nothing when the file cannot be opened (folders are not files).
    static std::optional<LocalFile> openForReading(const char* path);
    // Creates the file or empties it.
    static std::optional<LocalFile> createForWriting(const char* path);

    // The size found by seeking to the end; the position is back at the start.
    std::optional<std::uint64_t> size();
    // Bytes read: fewer than asked at the end of the file or on an error.
    std::size_t read(std::span<std::uint8_t> buffer);
    // True once a read failed for another reason than the end of the file.
    bool failed() const;
    bool writeAll(std::span<const std::uint8_t> data);
    // Closes the file; false when data written before could not be stored.
    bool close();

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    explicit LocalFile(std::FILE* file) : file_(file) {}

    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace kltcp
