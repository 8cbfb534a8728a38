/*
 * Patches the affected data files that sit in the same folder as the file the user chose. For each
 * known file name that exists there, it opens the file for reading and writing, checks the header,
 * reads the data words and searches them for the fix pattern. It writes the words back only when
 * it finds the pattern unpatched. Each file's outcome goes to the log, to the run report when
 * there is one, and to a message box when the file was not handled. The call returns the code of
 * the last file it tried, and any std::exception becomes kUnexpectedFailure.
 */
#include "fixtool/file_fix.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fixtool/device_states.h"
#include "fixtool/klb_file.h"
#include "fixtool/pattern_search.h"

namespace fixtool {
namespace {

constexpr std::string_view kStartText = "Trying to fix the affected files!\n\n";
constexpr std::string_view kOpenFailedText = "File could not be opened! Maybe the directory is read only!\n";
constexpr std::string_view kReadFailedText = "File could not be read: ";
constexpr std::string_view kFixFailedText = "File could not be fixed: ";
constexpr std::string_view kWriteFailedText = "File could not be written: ";
constexpr std::string_view kAlreadyFixedText = "File was already fixed!\n";
constexpr std::string_view kWritingText = "Pattern found! Trying to write the file!\n";
constexpr std::string_view kFixedText = "File fixed!\n";
constexpr std::string_view kNotFixedHead = "The following file could not be fixed:\n";
constexpr std::string_view kNotFixedTail =
    "\nHowever, for measurement operation this step is not necessary but recommended.";
// What a failure that no step reports itself (no memory for a log text) gives.
constexpr std::int32_t kUnexpectedFailure = -1;

// The chosen file's folder, with its trailing "/"; empty for the current one.
std::string folderPrefix(std::string_view chosenPath) {
    // "data/run/x.klb" gives "data/run/", and "x.klb" gives "", so the affected names are then
    // looked up relative to the current folder.
    const std::size_t slash = chosenPath.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(chosenPath.substr(0, slash + 1));
}

bool isPresentFile(const std::string& path) {
    // The error_code overload does not throw; a path that cannot be examined reads as not existing
    // and the file is skipped.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

void logText(ToolLog& log, std::string_view text) {
    log.beginMessage().append(text).write();
}

void logFailure(ToolLog& log, std::string_view text, std::int32_t code) {
    log.beginMessage().append(text).appendFormat("%i!\n", code).write();
}

// handled means the file needs nothing more: it was fixed, already fixed, or the pattern was
// absent. code stays 0 in every handled case.
struct FileOutcome {
    std::int32_t code = 0;
    bool handled = false;
    std::string_view text;   // the last step's log text
    std::string_view state;  // what the file held, as the device list would say it
    bool written = false;
};

FileOutcome failed(ToolLog& log, std::string_view text, std::int32_t code) {
    logFailure(log, text, code);
    return {code, false, text, {}, false};
}

// written marks the one case where the file was changed, so the report can list the patch action.
FileOutcome handled(ToolLog& log, std::string_view text, std::string_view state, bool written = false) {
    logText(log, text);
    return {0, true, text, state, written};
}

// One file's end in the run report (if any).
void noteFileOutcome(ToolLog& log, const std::string& path, const FileOutcome& outcome) {
    RunReport* report = log.runReport();
    if (report == nullptr) {
        return;
    }
    DeviceReport& entry = report->device(path);
    // A file gets a single try, unlike devices.
    entry.tries = 1;
    entry.stateBefore = std::string(outcome.state);
    if (outcome.written) {
        entry.actions.emplace_back("pattern patched in the file");
    }
    entry.outcome = outcome.handled ? "pass" : "fail";
    entry.failureCode = outcome.handled ? 0 : outcome.code;
    if (!outcome.handled) {
        // Trailing spaces, colons, exclamation marks and newlines are stripped from the log text.
        // "File could not be read: " becomes "File could not be read".
        const std::size_t end = outcome.text.find_last_not_of(": !\n");
        entry.failureText = std::string(outcome.text.substr(0, end == std::string_view::npos ? 0 : end + 1));
    }
}

// Header check, read, search and, when the pattern is found unpatched, the
// data words written back in place.
FileOutcome fixOpenFile(std::FILE* file, ToolLog& log) {
    KlbHeader header;
    // A non-zero code from the header check stops the file before any data is read.
    std::int32_t code = checkKlbHeader(file, header);
    if (code != 0) {
        return failed(log, kReadFailedText, code);
    }
    std::vector<std::uint16_t> words;
    code = readKlbDataWords(file, header.dataWords, words);
    if (code != 0) {
        return failed(log, kReadFailedText, code);
    }
    const BlockImageSearch search = searchBlockImage(words, BlockLayout::File);
    if (search.code != 0) {
        return failed(log, kFixFailedText, search.code);
    }
    if (!search.found) {
        // A file without the pattern counts as handled, with the pattern-not-found state, so no
        // message box is shown for it.
        return handled(log, kPatternNotFoundText, kStatePatternNotFound);
    }
    if (search.alreadyPatched) {
        return handled(log, kAlreadyFixedText, kStateOk);
    }
    logText(log, kWritingText);
    // The check again puts the file at the data start for the write.
    code = checkKlbHeader(file, header);
    if (code == 0) {
        code = writeKlbDataWords(file, words);
    }
    if (code != 0) {
        FileOutcome outcome = failed(log, kWriteFailedText, code);
        // The state stays fix-required because the search found the pattern unpatched and it is
        // still in the file.
        outcome.state = kStateFixRequired;
        return outcome;
    }
    return handled(log, kFixedText, kStateFixRequired, true);
}

FileOutcome fixFile(const std::string& path, std::string_view name, ToolLog& log) {
    log.beginMessage().append("Fixing ").append(name).append("!\n").write();
    // Binary read and write of an existing file; fopen gives null for a missing or read-only file,
    // and nothing is created.
    std::FILE* file = std::fopen(path.c_str(), "r+be");
    if (file == nullptr) {
        logText(log, kOpenFailedText);
        return {kKlbFileUnusable, false, kOpenFailedText, {}, false};
    }
    const FileOutcome outcome = fixOpenFile(file, log);
    // The file is closed on every path, whatever the outcome.
    std::fclose(file);
    return outcome;
}

}  // namespace

std::int32_t FileFix(std::string_view chosenPath, ToolLog& log, MessageDisplay& messages) {
    try {
        const std::string folder = folderPrefix(chosenPath);
        logText(log, kStartText);
        // Stays 0 when none of the affected files exists in the folder.
        std::int32_t lastCode = 0;
        for (const std::string_view name : kAffectedFileNames) {
            const std::string path = folder + std::string(name);
            if (!isPresentFile(path)) {
                continue;
            }
            const FileOutcome outcome = fixFile(path, name, log);
            noteFileOutcome(log, path, outcome);
            // Each file overwrites the code: a failed first file followed by a handled second one
            // returns 0.
            lastCode = outcome.code;
            log.logMessage("\n");
            if (!outcome.handled) {
                // The message box appears once for each unhandled file, after the log entry.
                messages.showMessage(std::string(kNotFixedHead) + path + std::string(kNotFixedTail));
            }
        }
        return lastCode;
    } catch (const std::exception&) {
        return kUnexpectedFailure;
    }
}

}  // namespace fixtool
