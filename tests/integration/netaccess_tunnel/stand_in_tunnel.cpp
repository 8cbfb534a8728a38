// A stand-in tunnel program for the tests: it builds no tunnel, it does what
// the test tells it through its environment.
//   KVT_STANDIN_RECORD  file that receives its arguments (NUL-separated),
//                       then a NUL and what it read from standard input
//   KVT_STANDIN_MODE    "report" (default): writes KVT_STANDIN_REPORT as the
//                       address report into the -r folder and waits for its end;
//                       "silent": writes nothing and waits; "exit": ends at once
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string environment(const char* name, const char* otherwise = "") {
    const char* value = std::getenv(name);
    return value != nullptr ? value : otherwise;
}

}  // namespace

int main(int argc, char** argv) {
    std::string reportFolder;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "-r") reportFolder = argv[i + 1];
    if (const std::string record = environment("KVT_STANDIN_RECORD"); !record.empty()) {
        std::string text;
        for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + '\0';
        text += '\0';
        text.append(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        const std::string temporary = record + ".part";
        std::ofstream(temporary, std::ios::binary) << text;
        std::filesystem::rename(temporary, record);
    }
    const std::string mode = environment("KVT_STANDIN_MODE", "report");
    if (mode == "exit") return 0;
    if (mode == "report") {
        // Written beside and renamed, so the library never reads half of it.
        const std::string report = reportFolder + std::to_string(getpid()) + ".info";
        std::ofstream(report + ".part", std::ios::binary) << environment("KVT_STANDIN_REPORT");
        std::filesystem::rename(report + ".part", report);
    }
    for (;;) pause();
}
