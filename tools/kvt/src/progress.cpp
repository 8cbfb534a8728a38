/*
 * Draws a one-line progress display on standard error. The constructor decides once whether
 * standard error is a terminal, and update limits redraws to one per 100 ms except when done
 * equals the total. Each draw builds the whole line again. clear, which the destructor also runs,
 * erases that line so that later output starts at column 0.
 */
#include "progress.h"

#include <kvt/posix_net.h>

#include <cstdio>

namespace kvt::tool {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

std::string byteText(uint64_t bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Scaling stops at GiB, so 5 TiB prints as 5120.0 GiB. Values under 1024 print exactly, and
    // 1536 gives 1.5 KiB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char buffer[32];
    if (unit == 0)
        std::snprintf(buffer, sizeof buffer, "%llu B", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f %s", value, units[unit]);
    return buffer;
}

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), shown_(kvt_file_is_terminal(2) == 1) {}

Progress::~Progress() {
    clear();
}

void Progress::update(uint64_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // A call whose done equals the total is drawn at once, so the bar reaches 100%. With a total
    // of 0 and done 0, as the stream command uses it, every call redraws.
    if (drawn_ && now - last_ < kRedrawEvery && done != total_) return;
    last_ = now;
    draw(done);
}

void Progress::draw(uint64_t done) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string line = "\r" + label_ + " ";
    if (total_ > 0) {
        const uint64_t shownDone = done > total_ ? total_ : done;
        // Done is clamped to the total so the bar cannot overrun: 750 of 1000 bytes gives
        // 30*750/1000 = 22 marks and 75%.
        const int filled = static_cast<int>(kBarWidth * shownDone / total_);
        line += "[" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] ";
        line += std::to_string(100 * shownDone / total_) + "% ";
    }
    if (done > 0 || total_ > 0) line += byteText(done) + " ";
    char time[32];
    std::snprintf(time, sizeof time, "%.0f s", seconds);
    line += time;
    line += "\x1b[K";  // the rest of an older, longer line
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::clear() {
    if (!drawn_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace kvt::tool
