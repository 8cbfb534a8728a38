// How a tunnel program is started: its argument vector (the program path
// first) and what its standard input holds.
#pragma once

#include <string>
#include <vector>

namespace netvan {

struct TunnelCommand {
    std::vector<std::string> arguments;
    std::string input;  // empty: the program reads nothing
    bool empty() const { return arguments.empty(); }
};

}  // namespace netvan
