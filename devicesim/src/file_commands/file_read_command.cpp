// File read (4097): the wanted bytes from the offset on, in pieces of at most
// 8186 bytes, each behind a 6-byte header (status i16, length u32). Every
// piece but the last says "more follow"; the last one says whether the file
// goes on behind the wanted bytes, ended exactly there, or ended before. The
// file is opened anew for every piece, as the device reads it by path, so a
// file that goes away in the middle is noticed.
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

class PieceAnswer {
  public:
    PieceAnswer(Request& request, ReceivedRequest& record) : request_(request), record_(record) {}

    // Sends the header announcing `announced` bytes and then `data`; false
    // when the connection is to end.
    bool send(int16_t status, uint32_t announced, std::span<const uint8_t> data) {
        const auto code = static_cast<uint16_t>(status);
        std::vector<uint8_t> piece{static_cast<uint8_t>(code),
                                   static_cast<uint8_t>(code >> 8),
                                   static_cast<uint8_t>(announced),
                                   static_cast<uint8_t>(announced >> 8),
                                   static_cast<uint8_t>(announced >> 16),
                                   static_cast<uint8_t>(announced >> 24)};
        piece.insert(piece.end(), data.begin(), data.end());
        record_.piece_lengths.push_back(announced);
        return request_.answer().write(piece);
    }
    bool fail(int16_t status) { return send(status, 0, {}); }

  private:
    Request& request_;
    ReceivedRequest& record_;
};

// Reads `buffer.size()` bytes at `offset`; the bytes read, nothing when the
// file cannot be opened.
std::optional<size_t> read_at(const fs::path& file, uint64_t offset, std::span<uint8_t> buffer) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    return static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0));
}

bool answer_read(const Device& device, Request& request, const FileFaults& faults, PieceAnswer& answer) {
    const auto fields = file_read_fields(request.header_bytes());
    const auto file = fields ? device.files().resolve(fields->path) : std::nullopt;
    std::error_code failed;
    const uint64_t size = file ? fs::file_size(*file, failed) : 0;
    if (!file || failed) return answer.fail(kFileNotFound);

    const uint32_t wanted = request.data_length();
    const uint64_t offset = fields->offset;
    const auto to_send = static_cast<uint32_t>(std::min<uint64_t>(wanted, offset < size ? size - offset : 0));
    const int16_t last_status = to_send < wanted         ? kPieceEndOfFile
                                : offset + wanted < size ? kPieceBufferFull
                                                         : kPieceDone;
    std::vector<uint8_t> data;
    uint32_t sent = 0;
    for (uint32_t pieces = 0;; ++pieces) {
        if (faults.vanish_after_pieces == pieces) fs::remove(*file, failed);
        data.resize(std::min(to_send - sent, kMaxPieceData));
        const auto got = read_at(*file, offset + sent, data);
        if (!got) return answer.fail(kFileNotFound);
        if (*got < data.size()) {  // the file shrank meanwhile
            data.resize(*got);
            return answer.send(kPieceEndOfFile, static_cast<uint32_t>(data.size()), data);
        }
        sent += static_cast<uint32_t>(data.size());
        if (sent < to_send) {
            if (!answer.send(kPieceMoreFollows, static_cast<uint32_t>(data.size()), data)) return false;
            continue;
        }
        const size_t carried = data.size() - std::min<size_t>(faults.short_by, data.size());
        return answer.send(last_status, static_cast<uint32_t>(data.size()), std::span(data).first(carried));
    }
}

}  // namespace

Next serve_file_read(Device& device, Request& request, FileCommands& commands) {
    ReceivedRequest record{
        request.command(), {request.header_bytes().begin(), request.header_bytes().end()}, {}};
    PieceAnswer answer(request, record);
    const bool served = answer_read(device, request, commands.faults(device), answer);
    commands.note(device, std::move(record));
    return served ? Next::serve : Next::close;
}

}  // namespace kvt::devsim
