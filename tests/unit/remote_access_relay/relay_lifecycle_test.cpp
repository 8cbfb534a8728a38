// kvt-remote-access as a program: it reports its address once it listens,
// refuses a local address it cannot take, and ends cleanly on SIGTERM,
// removing its report.
#include <gtest/gtest.h>
#include <kvt/process.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kvt/test/child_count.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/temp_folder.h"

namespace {

// Passes the program path as argv[0] and ends argv with a null, as process start expects. Returns
// the pid that kvt_process_start filled in, or -1 if it set none.
int startRelay(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{KVT_RELAY_PROGRAM};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    int pid = -1;
    EXPECT_EQ(kvt_process_start(KVT_RELAY_PROGRAM, argv.data(), nullptr, nullptr, &pid), 0);
    return pid;
}

// Returns the exit code. It returns -1 if waiting failed or the process was ended by a signal.
int exitStatus(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RelayProgram, ReportsItsAddressAndEndsCleanlyOnSigterm) {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    kvt::test::TempFolder folder("kvt-relay");
    // The report folder is given with a trailing '/'. The report is then named <pid>.info inside
    // it.
    const int pid = startRelay({"-s", "127.0.0.1", "--ports", "4710,4711", "-r", folder.path().string() + "/"});
    const std::string report = folder.file(std::to_string(pid) + ".info");
    // The report appears once it listens (or it ended: then the test fails below).
    while (!std::filesystem::exists(report) && kvt_process_running(pid) == 1) std::this_thread::yield();
    std::ifstream in(report);
    const std::string address((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The report text must begin with "127.0.1.".
    EXPECT_EQ(address.rfind("127.0.1.", 0), 0u) << address;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(exitStatus(pid), 0);
    // After SIGTERM the relay exits with 0 and removes its report. No child process of the test
    // may remain.
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_TRUE(kvt::test::childProcesses().empty());
}

TEST(RelayProgram, ALocalAddressItCannotTakeEndsIt) {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "sockets only inside scripts/isolated.sh";
    kvt::test::TempFolder folder("kvt-relay");
    const int pid = startRelay({"-s", "127.0.0.1", "-l", "192.0.2.1", "-r", folder.path().string() + "/"});
    EXPECT_EQ(exitStatus(pid), 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    // -s without its value ends the relay with 2.
    EXPECT_EQ(exitStatus(startRelay({"-s"})), 2);
}

}  // namespace
