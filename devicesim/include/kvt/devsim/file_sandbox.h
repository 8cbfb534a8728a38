// A device's file system: device paths ("/mnt/intern/x.txt", "\mnt\intern\x")
// map to files below one root folder on the host, and no device path can lead
// out of it: ".." that climbs above the root, embedded NUL bytes and symbolic
// links that point outside (or nowhere) are refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvt::devsim {

class FileSandbox {
  public:
    // Creates the root folder when missing. Nothing on failure, with the reason in `error`.
    static std::optional<FileSandbox> open(const std::filesystem::path& root, std::string& error);

    // The root as an absolute path without symbolic links.
    const std::filesystem::path& root() const { return root_; }

    // The host path for a device path. '\' and '/' both separate; a leading
    // separator is optional (device paths are taken from the device's root).
    // "/" alone is the root itself. Nothing when the path is refused, with the
    // reason in `why` when given.
    std::optional<std::filesystem::path> resolve(std::string_view device_path,
                                                 std::string* why = nullptr) const;

  private:
    explicit FileSandbox(std::filesystem::path root) : root_(std::move(root)) {}
    bool inside(const std::filesystem::path& path) const;

    std::filesystem::path root_;
};

}  // namespace kvt::devsim
