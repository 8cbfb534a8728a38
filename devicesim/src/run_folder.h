#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kvt::devsim {

// A new, empty folder for one run's device files below the temporary folder.
std::optional<std::filesystem::path> make_run_folder(std::string& error);

}  // namespace kvt::devsim
