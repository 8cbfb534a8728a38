// A child for the process tests. Modes:
//   record FILE ARGS...  writes its working folder, its arguments and what it
//                        reads from standard input to FILE (NUL-separated) and ends;
//   stubborn READYFILE   ignores SIGTERM, creates READYFILE, then waits forever;
//   wait READYFILE       creates READYFILE, then waits until a signal ends it.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "record") {
        char folder[PATH_MAX] = {};
        if (getcwd(folder, sizeof folder) == nullptr) return 3;
        std::ofstream out(argv[2], std::ios::binary);
        out << folder << '\0';
        for (int i = 3; i < argc; ++i) out << argv[i] << '\0';
        const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        out << input;
        return 0;
    }
    if (mode == "stubborn") signal(SIGTERM, SIG_IGN);
    std::ofstream(argv[2]) << "ready";
    for (;;) pause();
}
