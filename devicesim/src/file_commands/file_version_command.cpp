// Program file version (4098): the device looks for the 16-byte pattern in
// the file and answers whether it found it (u16) and the 32-bit version that
// follows it (0 when not found).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "file_command_handlers.h"
#include "file_request_fields.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim {
namespace {

constexpr size_t kVersionSize = 4;
constexpr size_t kChunkSize = 64 * 1024;

// The version behind the first occurrence of `pattern` that has all four
// version bytes behind it.
std::optional<uint32_t> find_version(const std::filesystem::path& file,
                                     const std::array<uint8_t, kVersionPatternSize>& pattern) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> text;
    std::vector<char> chunk(kChunkSize);
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0));
        if (got == 0) return std::nullopt;
        text.insert(text.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        const auto at = std::search(text.begin(), text.end(), pattern.begin(), pattern.end());
        if (text.end() - at >= static_cast<std::ptrdiff_t>(kVersionPatternSize + kVersionSize)) {
            const auto* v = &*(at + kVersionPatternSize);
            return static_cast<uint32_t>(v[0]) | static_cast<uint32_t>(v[1]) << 8 |
                   static_cast<uint32_t>(v[2]) << 16 | static_cast<uint32_t>(v[3]) << 24;
        }
        // A match that lacks its version bytes yet lies in the bytes carried over.
        const size_t keep = kVersionPatternSize + kVersionSize - 1;
        if (text.size() > keep) text.erase(text.begin(), text.end() - static_cast<std::ptrdiff_t>(keep));
    }
}

}  // namespace

Next serve_file_version(Device& device, Request& request, FileCommands& commands) {
    commands.note(device,
                  {request.command(), {request.header_bytes().begin(), request.header_bytes().end()}, {}});
    std::optional<uint32_t> version;
    if (const auto fields = file_version_fields(request.header_bytes())) {
        if (const auto file = device.files().resolve(fields->path))
            version = find_version(*file, fields->pattern);
    }
    const uint32_t value = version.value_or(0);
    const uint8_t answer[6] = {static_cast<uint8_t>(version ? 1 : 0), 0,
                               static_cast<uint8_t>(value),           static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value >> 16),     static_cast<uint8_t>(value >> 24)};
    return request.answer().write(answer) ? Next::serve : Next::close;
}

}  // namespace kvt::devsim
