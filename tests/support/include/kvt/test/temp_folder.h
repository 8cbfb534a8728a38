// A fresh folder under the system's temporary folder for one test, removed
// with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace kvt::test {

class TempFolder {
  public:
    // Named <prefix>-XXXXXX; path() is empty when it could not be made.
    explicit TempFolder(const std::string& prefix = "kvt-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace kvt::test
