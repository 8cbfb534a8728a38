/*
 * Builds the texts used by the log and backup files: a timestamp prefix for log lines, file names
 * stamped with date and time, and sink text split into lines. File name stamps leave out
 * milliseconds and use dashes and underscores instead of dots and colons.
 */
#include "fixtool/log_format.h"

#include <cstdio>

namespace fixtool {

std::string timeStampPrefix(const LocalDateTime& time) {
    char text[96];
    const int length =
        std::snprintf(text, sizeof text, "%u.%02u.%02u %02u:%02u:%02u.%03u: ", time.year, time.month,
                      time.day, time.hour, time.minute, time.second, time.millisecond);
    // A negative snprintf result gives an empty string rather than a huge size.
    return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
}

namespace {

// "_2013-02-03_14-05-09"
std::string fileTimeStamp(const LocalDateTime& time) {
    char stamp[96];
    const int length = std::snprintf(stamp, sizeof stamp, "_%u-%02u-%02u_%02u-%02u-%02u", time.year,
                                     time.month, time.day, time.hour, time.minute, time.second);
    return std::string(stamp, static_cast<std::size_t>(length > 0 ? length : 0));
}

bool fileNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

}  // namespace

std::string logFileName(const LocalDateTime& time) {
    return std::string(kProgramName) + fileTimeStamp(time) + ".log";
}

std::string flashBackupFileName(std::string_view networkName, const LocalDateTime& time) {
    std::string name;
    for (const char c : networkName) {
        // Every character other than letters, digits, '-', '_' and '.' becomes '_', so "net/a b"
        // gives "net_a_b".
        name.push_back(fileNameCharacter(c) ? c : '_');
    }
    if (name.empty() || name.front() == '.') {
        name.insert(name.begin(), '_');  // never a hidden file, ".", or ".."
    }
    return name + fileTimeStamp(time) + "_flash.bin";
}

std::vector<std::string_view> sinkLines(std::string_view text) {
    // Text past kSinkTextLimit is dropped before splitting. A trailing newline adds no empty last
    // line, so "a\nb\n" gives "a" and "b".
    text = text.substr(0, kSinkTextLimit);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', start)) {
        lines.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

}  // namespace fixtool
