/*
 * Maps device paths onto a host directory tree whose root is kept in canonical form. That lets
 * targets of canonical links be compared with the root component by component. resolve refuses
 * empty paths and paths with NUL bytes, and folds "." and ".." lexically, refusing any climb above
 * the top. It then walks down from the root, replacing each symbolic link with its canonical
 * target and refusing targets outside the root. Refusals give nothing, and the reason goes to
 * `why` when the caller passes one.
 */
#include <algorithm>
#include <vector>

#include "kvt/devsim/file_sandbox.h"

namespace kvt::devsim {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
}

// The components of a device path after "." and ".." are applied, or nothing
// when ".." would climb above the top.
std::optional<std::vector<std::string>> normal_components(std::string_view path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    // The <= lets the final component after the last separator be read; find_first_of gives npos
    // there, and min clamps it to the size. For example, "a//b/../c" yields a, an empty part that
    // is skipped, b, then ".." removes b, then c, giving [a, c].
    while (pos <= path.size()) {
        const size_t end = std::min(path.find_first_of("/\\", pos), path.size());
        const std::string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        // Empty parts from leading, doubled or trailing separators are skipped, so "/x" and "x"
        // resolve alike.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." with nothing left to remove, as in "../x" or "a/../../x", refuses the whole
            // path.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    return parts;
}

}  // namespace

std::optional<FileSandbox> FileSandbox::open(const fs::path& root, std::string& error) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        error = "cannot create " + root.string() + ": " + ec.message();
        return std::nullopt;
    }
    fs::path canonical = fs::canonical(root, ec);
    if (ec || !fs::is_directory(canonical)) {
        error = "cannot use " + root.string() + " as a device root";
        return std::nullopt;
    }
    return FileSandbox(std::move(canonical));
}

bool FileSandbox::inside(const fs::path& path) const {
    // The comparison is component-wise, so the root itself is inside, while a sibling such as
    // /dev2 is not inside /dev.
    auto [root_end, path_end] = std::mismatch(root_.begin(), root_.end(), path.begin(), path.end());
    return root_end == root_.end();
}

std::optional<fs::path> FileSandbox::resolve(std::string_view device_path, std::string* why) const {
    if (device_path.empty()) return refuse(why, "empty path");
    if (device_path.find('\0') != std::string_view::npos) return refuse(why, "path contains a NUL byte");
    const auto parts = normal_components(device_path);
    if (!parts) return refuse(why, "path leads above the device root");

    // Walk down from the root: a symbolic link on the way must stay inside.
    fs::path current = root_;
    for (const std::string& part : *parts) {
        current /= part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(current, ec);
        // A missing component is allowed, so a path to a file that does not exist yet still
        // resolves; the result need not exist.
        if (ec && status.type() != fs::file_type::not_found) return refuse(why, "cannot examine " + part);
        if (status.type() != fs::file_type::symlink) continue;
        // canonical follows the whole link chain, and a dangling link fails here. Later components
        // are appended to the target, so links further down are still checked.
        fs::path target = fs::canonical(current, ec);
        if (ec) return refuse(why, "symbolic link " + part + " leads nowhere");
        if (!inside(target)) return refuse(why, "symbolic link " + part + " leads out of the device root");
        current = std::move(target);
    }
    return current;
}

}  // namespace kvt::devsim
