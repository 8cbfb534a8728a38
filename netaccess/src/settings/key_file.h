// Reading and making the 16-byte key file, shared between processes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "settings/pc_identifier.h"

namespace netvan {

struct KeyFileRetry {
    int attempts;
    unsigned pauseMs;
    std::function<void(unsigned)> sleep;
};

// The 16 bytes of the key file, or none when it does not exist, has another
// length or cannot be read. A lock held by a process that is writing the file
// is waited for (retry.attempts times, retry.pauseMs apart).
std::optional<GuidBytes> readKeyFile(const std::string& path, const KeyFileRetry& retry);

// Writes a new GUID into the key file, creating it, unless another process has
// meanwhile given it a valid 16-byte content. A read-only file (no write
// permission bits) gets its owner's write bit back before the next attempt.
// False when the file could not be made.
bool makeKeyFile(const std::string& path, const std::function<std::optional<GuidBytes>()>& newGuid,
                 const KeyFileRetry& retry);

// True when the path is an existing folder.
bool isFolder(const std::string& path);
// Creates each level of the path that is missing (mode 0755); failures are
// left to the caller's isFolder check.
void makeFolderLevels(const std::string& path);

}  // namespace netvan
