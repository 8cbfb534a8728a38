/*
 * Makes a uniquely named empty folder under the system temporary folder with mkdtemp. When either
 * step fails, it fills `error` and returns nothing.
 */
#include "run_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvt::devsim {

std::optional<std::filesystem::path> make_run_folder(std::string& error) {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder: " + ec.message();
        return std::nullopt;
    }
    std::string pattern = (temp / "kvt-devsim-XXXXXX").string();
    // mkdtemp replaces the six X's in the string's own buffer, so `pattern` then holds the path it
    // created.
    if (!mkdtemp(pattern.data())) {
        error = "cannot create a folder in " + temp.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

}  // namespace kvt::devsim
