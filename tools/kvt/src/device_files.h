// Whole files between this PC and a device over an open connection, with a
// progress line and Ctrl-C checked between the pieces.
#ifndef KVT_DEVICE_FILES_H
#define KVT_DEVICE_FILES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvt::tool {

// Reads the device file piece by piece, handing each piece to `take`; stops
// when the file ends. `onInterrupt` is called (and must not return) when
// Ctrl-C was pressed between two pieces. A failure throws Failure.
void readDeviceFile(uint32_t connection, const std::string& devicePath, const std::string& label, uint64_t expected,
                    const std::function<void(const uint8_t*, size_t)>& take,
                    const std::function<void()>& onInterrupt);

// The whole local file; Failure KLTCP_ERR_FILEOPEN when it cannot be opened,
// KLTCP_ERR_FILEREAD when it cannot be read.
std::vector<uint8_t> readLocalFile(const std::string& path);

// The last part of a device path ("/mnt/intern/a.txt" and "\mnt\a.txt" end in
// "a.txt").
std::string deviceFileName(const std::string& devicePath);

}  // namespace kvt::tool

#endif
