// kvt-netbiosd: the per-host NetBIOS service, started on demand by the
// library's entry point (or by hand / by the system's service manager).
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "service.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--background") == 0) {
            // Started by a program: leave its children (its first process
            // ends now), so the program never waits for the service.
            const pid_t child = fork();
            if (child < 0) return 2;
            if (child > 0) _exit(0);
            continue;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: kvt-netbiosd [--background]\n  serves NetBIOS names, datagrams and incoming sessions of this host;\n"
                      "  ends when no program has used it for KVT_NETBIOS_IDLE_MS milliseconds");
            return 0;
        }
    }
    return kvt::netbios::runService(kvt::netbios::settingsFromEnvironment());
}
