// Starting, ending and reaping child programs.
#include <kvt/process.h>
#include <kvt/test/child_count.h>
#include <kvt/test/temp_folder.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvt::test::childProcesses;
using kvt::test::TempFolder;

// Path of the probe program, set at build time through KVT_PROCESS_PROBE.
const std::string kProbe = KVT_PROCESS_PROBE;

// Reads in binary mode so that the NUL separators the probe writes survive.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds a nullptr-terminated argv of pointers into arguments, which must outlive the call; the
// first element is also the program's path. pid starts at -1, and a failed start is recorded by
// the EXPECT.
int start(const std::vector<std::string>& arguments, const char* folder, const char* input) {
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    int pid = -1;
    EXPECT_EQ(kvt_process_start(arguments[0].c_str(), argv.data(), folder, input, &pid), 0);
    return pid;
}

// Reaps the child and requires a normal exit with status 0. An ASSERT inside a void helper only
// leaves the helper, not the calling test.
void waitForExit(int pid) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Waits for the probe's ready file (the probe has set up its signals then).
void waitForFile(const std::string& path) {
    while (!kvt_path_exists(path.c_str())) std::this_thread::yield();
}

TEST(ProcessStart, EveryElementIsOneArgumentAndNothingIsInterpreted) {
    TempFolder folder("kvt-process");
    const std::string out = folder.file("args");
    // Spaces, quotes, a variable, a shell command, an empty string and backslashes must all arrive
    // byte for byte, which holds only if no shell reads them.
    const std::vector<std::string> arguments = {kProbe,           "record", out, "two words", "\"quoted\"", "$HOME",
                                                "; rm -rf /tmp/x", "",       "-p", "C:\\kvt\\kvt REMOTE\\"};
    waitForExit(start(arguments, folder.path().c_str(), nullptr));
    // The probe records its working folder first, then the arguments from the fourth on, because
    // the first three are the probe, its mode and the output file.
    std::string expected = folder.path().string() + '\0';
    for (std::size_t i = 3; i < arguments.size(); ++i) expected += arguments[i] + '\0';
    EXPECT_EQ(readWhole(out), expected);
}

TEST(ProcessStart, StandardInputHoldsTheGivenTextOrNothing) {
    TempFolder folder("kvt-process");
    // nullptr and the empty string must both give an empty standard input.
    for (const char* input : {static_cast<const char*>(nullptr), "", "0123456789abcdef0123456789abcdef\n"}) {
        const std::string out = folder.file("stdin");
        waitForExit(start({kProbe, "record", out}, nullptr, input));
        const std::string recorded = readWhole(out);
        // Skips the working folder, which the probe records before its input.
        const std::string afterFolder = recorded.substr(recorded.find('\0') + 1);
        EXPECT_EQ(afterFolder, input == nullptr ? "" : input);
    }
}

TEST(ProcessStart, RefusesWhatCannotStart) {
    TempFolder folder("kvt-process");
    const char* argv[] = {"x", nullptr};
    int pid = 0;
    // Failures come back as negative errno values.
    EXPECT_EQ(kvt_process_start(folder.file("missing").c_str(), argv, nullptr, nullptr, &pid), -ENOENT);
    EXPECT_EQ(kvt_process_start(nullptr, argv, nullptr, nullptr, &pid), -EINVAL);
    EXPECT_EQ(kvt_process_start(kProbe.c_str(), nullptr, nullptr, nullptr, &pid), -EINVAL);
    EXPECT_EQ(kvt_process_start(kProbe.c_str(), argv, nullptr, nullptr, nullptr), -EINVAL);
    const std::string huge(5000, 'x');
    // 5000 bytes of input are more than kvt_process_start accepts, so it fails with -E2BIG.
    EXPECT_EQ(kvt_process_start(kProbe.c_str(), argv, nullptr, huge.c_str(), &pid), -E2BIG);
    // A working folder that does not exist fails the start; nothing is left.
    EXPECT_LT(kvt_process_start(kProbe.c_str(), argv, folder.file("no-such-folder").c_str(), nullptr, &pid), 0);
    // No child may be left over by any refused start, including the one that failed on its folder.
    EXPECT_TRUE(childProcesses().empty());
}

TEST(ProcessEnd, EndsAndReapsAChildThatTakesTheRequestOrIgnoresIt) {
    TempFolder folder("kvt-process");
    // Ending must succeed whether the child takes SIGTERM or ignores it.
    for (const char* mode : {"wait", "stubborn"}) {
        const std::string ready = folder.file(std::string(mode) + ".ready");
        const int pid = start({kProbe, mode, ready}, nullptr, nullptr);
        // Ending the child before the ready file exists could reach it before its signal setup.
        waitForFile(ready);
        EXPECT_EQ(kvt_process_running(pid), 1);
        EXPECT_EQ(kvt_process_end(pid, 50), 0) << mode;
        EXPECT_EQ(childProcesses().count(pid), 0u) << mode;
        // Once reaped, the pid is no longer a child, so a second end returns -ECHILD.
        EXPECT_EQ(kvt_process_end(pid, 50), -ECHILD) << "a reaped child is not ended twice";
    }
}

TEST(ProcessEnd, AChildThatEndedByItselfIsOnlyReaped) {
    TempFolder folder("kvt-process");
    const int pid = start({kProbe, "record", folder.file("out")}, nullptr, nullptr);
    // It becomes a zombie once it ends; the end call must reap it.
    siginfo_t info{};
    // WNOWAIT waits for the exit but leaves the child unreaped, so it still shows in
    // childProcesses.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(childProcesses().count(pid), 1u);
    EXPECT_EQ(kvt_process_end(pid, 1000), 0);
    EXPECT_TRUE(childProcesses().empty());
}

TEST(ProcessFiles, ExistenceAndDeletion) {
    TempFolder folder("kvt-process");
    const std::string path = folder.file("report");
    EXPECT_EQ(kvt_path_exists(path.c_str()), 0);
    EXPECT_EQ(kvt_file_delete(path.c_str()), -ENOENT);
    std::ofstream(path) << "x";
    EXPECT_EQ(kvt_path_exists(path.c_str()), 1);
    EXPECT_EQ(kvt_file_delete(path.c_str()), 0);
    EXPECT_EQ(kvt_path_exists(path.c_str()), 0);
    // A null path counts as absent, while deleting an empty path is refused with -EINVAL.
    EXPECT_EQ(kvt_path_exists(nullptr), 0);
    EXPECT_EQ(kvt_file_delete(""), -EINVAL);
}

}  // namespace
