// kvt-reg: reads and writes the registry store (profile values, PCGuid).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "reg_commands.h"
#include "reg_options.h"

int main(int argc, char** argv) {
    using namespace kvtreg;
    try {
        // Leaves out the program name, so parseCommandLine sees only the command and its operands.
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        std::string error;
        const std::optional<RegOptions> options = parseCommandLine(arguments, error);
        if (!options) {
            std::fprintf(stderr, "kvt-reg: %s\nTry 'kvt-reg --help'.\n", error.c_str());
            return kExitUsage;
        }
        return runCommand(*options, stdout, stderr);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kvt-reg: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "kvt-reg: unknown error\n");
    }
    // Reached only after an exception; any thrown error ends with status 1, the same as a refusal
    // by the store.
    return kExitFailed;
}
