// A progress line on standard error, drawn only when standard error is a
// terminal (scripts and logs get no control characters).
#ifndef KVT_PROGRESS_H
#define KVT_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace kvt::tool {

class Progress {
  public:
    // `total` bytes to go, 0 when unknown (then bytes and time are shown).
    Progress(std::string label, uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(uint64_t done);
    // Clears the line, so that what is printed next starts at its beginning.
    void clear();

  private:
    void draw(uint64_t done);

    std::string label_;
    uint64_t total_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

// "12.3 KiB"
std::string byteText(uint64_t bytes);

}  // namespace kvt::tool

#endif
