/*
 * Turns a program image of 16-bit words into a little-endian backup file, and reads such a file
 * back into words. Writing tries up to 99 numbered names and creates each one exclusively, so an
 * existing file is never replaced; if a write fails, the partial file is deleted. Reading accepts
 * only a file of exactly the backup size. Unless forced, it also requires that the pattern search
 * finds the defect or its fix. backUpProgramImage ties the writer to the log's folder, to the log
 * itself and to the run report.
 */
#include "fixtool/flash_backup.h"

#include <kvt/posix_net.h>

#include <cerrno>
#include <cstdio>

#include "fixtool/log_format.h"
#include "fixtool/pattern_search.h"
#include "log_steps.h"

namespace fixtool {
namespace {

// Name tries per backup: the bare name first, then the suffixes -2 up to -99.
constexpr unsigned kMostNameSuffixes = 99;
constexpr std::string_view kBinExtension = ".bin";

// Numbers 0 and 1 give the name unchanged; from 2 on, "-N" goes before a trailing ".bin", or at
// the end when there is none. For example, "net.bin" with 3 gives "net-3.bin", and "net" with 3
// gives "net-3".
std::string candidateName(const std::string& fileName, unsigned number) {
    if (number < 2) {
        return fileName;
    }
    const std::string suffix = "-" + std::to_string(number);
    // The size test comes first so that compare is never called on a name shorter than the
    // extension.
    const std::size_t dot = fileName.size() >= kBinExtension.size() &&
                                    fileName.compare(fileName.size() - kBinExtension.size(),
                                                     kBinExtension.size(), kBinExtension) == 0
                                ? fileName.size() - kBinExtension.size()
                                : fileName.size();
    return fileName.substr(0, dot) + suffix + fileName.substr(dot);
}

// Low byte first, so the word 0x1234 becomes the bytes 0x34, 0x12; the result is always twice as
// long as the word count.
std::vector<std::uint8_t> littleEndianBytes(std::span<const std::uint16_t> words) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() * 2);
    for (const std::uint16_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

// Writes, flushes and syncs; the file is closed on every path.
bool writeWhole(std::FILE* file, const std::vector<std::uint8_t>& bytes) {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                         std::fflush(file) == 0 && kvt_file_sync(fileno(file)) == 0;
    // fclose is the left operand of &&, so it runs even when the write failed; a failing close
    // also fails the whole write.
    return std::fclose(file) == 0 && written;
}

// Only code and problem are set; the words stay empty.
FlashBackup refused(std::int32_t code, std::string problem) {
    FlashBackup backup;
    backup.code = code;
    backup.problem = std::move(problem);
    return backup;
}

}  // namespace

// Returns 0 and sets path only on success; on any failure path is left as it was.
std::int32_t writeFlashBackup(const std::string& folder, const std::string& fileName,
                              std::span<const std::uint16_t> words, std::string& path) {
    const std::vector<std::uint8_t> bytes = littleEndianBytes(words);
    // An empty folder leaves the name relative; a slash is added only when one is missing.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    for (unsigned number = 1; number <= kMostNameSuffixes; ++number) {
        const std::string candidate = prefix + candidateName(fileName, number);
        // "x": never replaces a file; "e": not inherited by programs the tool starts.
        std::FILE* file = std::fopen(candidate.c_str(), "wbxe");
        if (file == nullptr) {
            // EEXIST means the name is taken, so the next number is tried; any other open error
            // ends the search at once.
            if (errno == EEXIST) {
                continue;
            }
            return kBackupFileUnusable;
        }
        if (!writeWhole(file, bytes)) {
            std::remove(candidate.c_str());  // a part of a backup must not pass for one
            return kBackupFileUnusable;
        }
        path = candidate;
        return 0;
    }
    // Reached only when all 99 names already exist.
    return kBackupFileUnusable;
}

std::int32_t backUpProgramImage(ToolLog& log, const std::string& networkName,
                                std::span<const std::uint16_t> words, std::string& path) {
    // Without a log folder there is no place for the backup, so this fails before anything is
    // written.
    const std::optional<std::string> folder = log.folder();
    const std::int32_t code =
        folder ? writeFlashBackup(*folder, flashBackupFileName(networkName, log.now()), words, path)
               : kBackupFileUnusable;
    // keepOriginal and restoreOnConnection both return before any erase when this code is nonzero,
    // which is what the logged text states.
    if (code != 0) {
        logCode(log, "Flash backup could not be written, the flash is left alone: ", code);
        return code;
    }
    log.logToFileOnly("Flash backup of " + networkName + " written to " + path + "!\n");
    // The run report is optional; when there is one, the device's entry records the backup path.
    if (RunReport* report = log.runReport()) {
        report->device(networkName).backupFile = path;
    }
    return 0;
}

// force skips only the content check; the open, read and size checks always apply.
FlashBackup readFlashBackup(const std::string& path, bool force) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return refused(kBackupFileUnusable, "the file cannot be opened");
    }
    // One byte more than a backup holds tells a longer file apart.
    std::vector<std::uint8_t> bytes(kFlashBackupBytes + 1);
    // Because the buffer is one byte larger than a backup, size equals kFlashBackupBytes only for
    // a file of exactly that length.
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
    // ferror is read before fclose, because a closed stream can no longer be queried.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return refused(kBackupFileUnusable, "the file cannot be read");
    }
    // A file that is too short reaches end of file without any error, so only this size check
    // catches it.
    if (size != kFlashBackupBytes) {
        return refused(kBackupFileInvalid, size > kFlashBackupBytes
                                               ? "the file is longer than 65536 bytes (0x8000 words)"
                                               : "the file has " + std::to_string(size) +
                                                     " bytes, not 65536 (0x8000 words)");
    }
    FlashBackup backup;
    backup.words.resize(kProgramImageWords);
    for (std::size_t i = 0; i < kProgramImageWords; ++i) {
        // Low byte first, the reverse of littleEndianBytes, so a written backup reads back as the
        // same words.
        backup.words[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    if (!force) {
        // The returned words stay exactly as they are in the file.
        std::vector<std::uint16_t> searched = backup.words;  // the search patches what it finds
        const BlockImageSearch search = searchBlockImage(searched, BlockLayout::Flash);
        // A search error and a search that finds nothing are both refused as invalid.
        if (search.code != 0 || !search.found) {
            return refused(kBackupFileInvalid,
                           "the file holds no program image this tool knows (neither the defect nor its fix "
                           "is found); --force writes it anyway");
        }
    }
    return backup;
}

}  // namespace fixtool
