// File write (4096): the header names the path and the file size, the
// contents follow. The device sends no answer, so a path it cannot use still
// has its contents read (and dropped) to keep the stream in step.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "file_command_handlers.h"
#include "file_request_fields.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim {
namespace {

namespace fs = std::filesystem;

constexpr size_t kChunkSize = 64 * 1024;

// The file the contents go to; not open when the path cannot be used.
std::ofstream open_target(const Device& device, std::span<const uint8_t> header) {
    std::ofstream out;
    const auto fields = file_write_fields(header);
    if (!fields) return out;
    const auto target = device.files().resolve(fields->path);
    if (!target) return out;
    std::error_code ignored;
    fs::create_directories(target->parent_path(), ignored);
    out.open(*target, std::ios::binary | std::ios::trunc);
    return out;
}

}  // namespace

Next serve_file_write(Device& device, Request& request, FileCommands& commands) {
    std::ofstream out = open_target(device, request.header_bytes());
    const bool recording = commands.recording();
    ReceivedRequest record{
        request.command(), {request.header_bytes().begin(), request.header_bytes().end()}, {}};
    std::vector<uint8_t> chunk(kChunkSize);
    for (uint64_t left = request.data_length(); left > 0;) {
        const auto part = std::span(chunk).first(static_cast<size_t>(std::min<uint64_t>(left, chunk.size())));
        if (!request.read_data(part)) return Next::close;
        if (out.is_open())
            out.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
        if (recording) record.bytes.insert(record.bytes.end(), part.begin(), part.end());
        left -= part.size();
    }
    out.close();  // stored before the request counts as served
    commands.note(device, std::move(record));
    return Next::serve;
}

}  // namespace kvt::devsim
