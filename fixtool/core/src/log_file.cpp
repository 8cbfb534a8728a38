#include "fixtool/log_file.h"

#include "kvt/posix_net.h"

namespace fixtool {

bool LogFile::open(const std::string& path) {
    close();
    // Opened without truncating first, so that a file that another writer
    // holds (a second tool started in the same second) stays intact and this
    // open fails instead. "e": not inherited by programs the tool starts.
    std::FILE* file = std::fopen(path.c_str(), "abe");
    if (file == nullptr) {
        return false;
    }
    if (kvt_file_lock(fileno(file), 1) != 0 || kvt_file_truncate(fileno(file)) != 0) {
        std::fclose(file);
        return false;
    }
    file_ = file;
    path_ = path;
    return true;
}

void LogFile::close() noexcept {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    path_.clear();
}

void LogFile::write(std::string_view text) noexcept {
    if (file_ == nullptr) {
        return;
    }
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::string_view piece = text.substr(0, feed);
        std::fwrite(piece.data(), 1, piece.size(), file_);
        if (feed == std::string_view::npos) {
            break;
        }
        std::fwrite("\r\n", 1, 2, file_);
        text.remove_prefix(feed + 1);
    }
    std::fflush(file_);
}

}  // namespace fixtool
