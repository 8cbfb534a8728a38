// The children of the test process that still exist (running or zombie), as
// the kernel lists them: tests that start programs check none is left.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace kvt::test {

// Process ids of every child of any thread of this process.
inline std::set<int> childProcesses() {
    std::set<int> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        int pid = 0;
        while (list >> pid) children.insert(pid);
    }
    return children;
}

}  // namespace kvt::test
