/*
 * Runs nmblookup against a throwaway configuration. sambaNodeStatus writes smb.conf into a fresh
 * temporary folder, binds it to the given interface and puts the lock, state, cache, pid and
 * private directories and the log inside that folder. It then returns the tool's combined output.
 */
#include "kvt/test/samba_lookup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kvt/test/temp_folder.h"

namespace kvt::test {

namespace {

std::string output(const std::string& command) {
    std::string text;
    // Standard error is merged into the pipe, so error messages appear in the returned text; a
    // failed popen gives an empty string.
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

}  // namespace

bool sambaAvailable() { return std::system("command -v nmblookup >/dev/null 2>&1") == 0; }

std::string sambaNodeStatus(const std::string& interface, const std::string& address) {
    TempFolder samba("kvt-samba");
    std::ofstream config(samba.file("smb.conf"));
    config << "[global]\nnetbios name = SAMBAHOST\ninterfaces = " << interface << "\nbind interfaces only = yes\n";
    for (const char* folder : {"lock", "state", "cache", "pid", "private"}) {
        std::filesystem::create_directory(samba.path() / folder);
        // "private" takes the key "private dir"; each other folder takes "<name> directory".
        config << (std::string(folder) == "private" ? "private dir" : std::string(folder) + " directory") << " = "
               << samba.file(folder) << "\n";
    }
    config << "log file = " << samba.file("log") << "\n";
    // Closing flushes the configuration before nmblookup reads it.
    config.close();
    // output() waits for the process in pclose, so the folder is removed only after nmblookup has
    // finished with it.
    return output("nmblookup -s " + samba.file("smb.conf") + " -A " + address);
}

}  // namespace kvt::test
