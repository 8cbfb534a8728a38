// A fresh folder under the system's temporary folder, removed with its
// contents; and whole-file reads and writes.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "kvt/test/temp_folder.h"

namespace kltcp::testing {

using kvt::test::TempFolder;

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

}  // namespace kltcp::testing
