// An entry ender that records what the directory asked of it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "directory/entry_ender.h"

namespace netvan::test {

// Appends each request in call order; every append takes the mutex, so directory calls from
// several threads may record at once.
class RecordingEnder final : public EntryEnder {
  public:
    void hangUp(std::int32_t session) override {
        std::lock_guard lock(mutex_);
        hungUp.push_back(session);
    }
    void endTunnel(std::int64_t process) override {
        std::lock_guard lock(mutex_);
        tunnelsEnded.push_back(process);
    }
    void saveResolverText(const std::string& name, const std::string& text) override {
        std::lock_guard lock(mutex_);
        saved.emplace_back(name, text);
    }

    // Public so tests compare them directly; they are read without the mutex, only after the
    // directory's calls have returned.
    std::vector<std::int32_t> hungUp;
    std::vector<std::int64_t> tunnelsEnded;
    std::vector<std::pair<std::string, std::string>> saved;

  private:
    std::mutex mutex_;
};

}  // namespace netvan::test
