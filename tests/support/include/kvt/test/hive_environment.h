// Points the registry hives (KVT_REGISTRY_USER, KVT_REGISTRY_MACHINE) and the
// common application-data folder (KVT_COMMON_APPDATA, created) at a
// temporary folder for one test, and restores the environment afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kvt/test/temp_folder.h"

namespace kvt::test {

class HiveEnvironment {
  public:
    HiveEnvironment() : folder_("kvt-registry") {
        std::error_code ignored;
        std::filesystem::create_directories(appData(), ignored);
        set("KVT_REGISTRY_USER", userHive());
        set("KVT_REGISTRY_MACHINE", machineHive());
        set("KVT_COMMON_APPDATA", appData());
    }
    ~HiveEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
    HiveEnvironment(const HiveEnvironment&) = delete;
    HiveEnvironment& operator=(const HiveEnvironment&) = delete;

    std::string userHive() const { return folder_.file("user/kvt/registry.db"); }
    std::string machineHive() const { return folder_.file("machine/registry.db"); }
    std::string appData() const { return folder_.file("appdata"); }
    const TempFolder& folder() const { return folder_; }

    // Sets a variable for the test's lifetime.
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    TempFolder folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kvt::test
