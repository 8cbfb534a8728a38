// kvt-devsim as a program: it reports readiness through its ready file, serves
// every device from one process, and ends with exit code 0 on SIGTERM/SIGINT.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kvt/devsim/ipv4.h"
#include "kvt/test/simulator_on_free_port.h"
#include "test_client.h"

namespace kvt::devsim::test {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// kBound caps every polling loop below, so a hung child fails the test instead of stalling it.
constexpr auto kBound = std::chrono::seconds(10);  // only reached when something is broken
constexpr auto kPollStep = std::chrono::milliseconds(20);

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls `done` until it holds or the bound passes.
template <typename Condition>
bool eventually(Condition done) {
    // The condition is tested before the first sleep, so an already-true condition returns at
    // once. Once past the deadline, one last false check ends the loop with false.
    const auto deadline = Clock::now() + kBound;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

// The program as a child, its standard error going to a file.
class Program {
  public:
    // The argv vector is built before fork, so the child only calls open, dup2, execv and _exit.
    // The char pointers point into argv_text, which stays alive in the child's copy of this frame.
    Program(const std::vector<std::string>& arguments, const fs::path& stderr_file) {
        std::vector<std::string> argv_text = {KVT_BIN_DIR "/kvt-devsim"};
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& text : argv_text) argv.push_back(text.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // The child's stderr goes to the given file, truncated on each start, so every start
            // reports only its own messages; stdout is discarded.
            const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int out = open("/dev/null", O_WRONLY);
            if (err >= 0) dup2(err, 2);
            if (out >= 0) dup2(out, 1);
            execv(argv[0], argv.data());
            // This is reached only if execv fails. _exit skips the destructors and atexit handlers
            // of the test process that the child copied.
            _exit(127);
        }
    }
    // A child that wait_exit never reaped is killed and waited for, so no program outlives the
    // test.
    ~Program() {
        if (pid_ > 0 && !exit_status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The exit status once the program ended within the bound.
    std::optional<int> wait_exit() {
        eventually([&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) exit_status_ = status;
            return exit_status_.has_value();
        });
        return exit_status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
};

// Processes whose parent is `pid`, from /proc.
int children_of(pid_t pid) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only all-digit names in /proc are processes; entries such as self or sys are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream status(read_file(entry.path() / "status"));
        for (std::string line; std::getline(status, line);) {
            // rfind(…, 0) == 0 tests that the line starts with "PPid:". std::stoi skips the tab
            // before the number.
            if (line.rfind("PPid:", 0) == 0 && std::stoi(line.substr(5)) == pid) ++count;
        }
    }
    return count;
}

// The test runs once per signal value from the instantiation below.
class DevsimProgram : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
        // passed.
        std::string pattern = (fs::temp_directory_path() / "devsim-program-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path scratch_;
};

TEST_P(DevsimProgram, ServesUntilTheSignalThenExitsCleanly) {
    const fs::path ready = scratch_ / "ready";
    const fs::path root = scratch_ / "root";
    std::unique_ptr<Program> program;
    uint16_t port = 0;
    // A port taken by someone else makes the program end with 1; try another.
    for (int attempt = 0; attempt < 10 && !fs::exists(ready); ++attempt) {
        port = kvt::test::randomHighPort();
        program = std::make_unique<Program>(
            std::vector<std::string>{"--fleet", KVT_DEFAULT_FLEET, "--port", std::to_string(port), "--root",
                                     root.string(), "--ready-file", ready.string()},
            scratch_ / "stderr");
        ASSERT_GT(program->pid(), 0);
        // Waits for either readiness or the child's exit. The latter is a start failure, such as a
        // port already in use, and leads to the next attempt.
        ASSERT_TRUE(eventually([&] {
            int status = 0;
            return fs::exists(ready) || waitpid(program->pid(), &status, WNOHANG) == program->pid();
        })) << read_file(scratch_ / "stderr");
    }
    ASSERT_TRUE(fs::exists(ready)) << read_file(scratch_ / "stderr");

    // One line per device, and every device listens.
    const Fleet fleet = default_fleet();
    const std::string lines = read_file(ready);
    for (const DeviceConfig& device : fleet.devices) {
        // Each device's line must match this exact text, ending in a newline, inside the ready
        // file. For example: name, " listening on ", dotted address, ":", port, " (udp, tcp),
        // files in ", root/name.
        const std::string line = device.name + " listening on " + format_ipv4(device.address_net) + ":" +
                                 std::to_string(port) + " (udp, tcp), files in " +
                                 (root / device.name).string();
        EXPECT_NE(lines.find(line + "\n"), std::string::npos) << lines;
        EXPECT_TRUE(TcpClient::connect(device.address_net, port)) << device.name;
        EXPECT_TRUE(fs::is_directory(root / device.name));
    }
    // All devices are served by this one process: it has no child processes.
    EXPECT_EQ(children_of(program->pid()), 0);

    // Opened before the signal, so the test can check that shutdown closes live connections, not
    // only the listeners.
    auto open_connection = TcpClient::connect(fleet.devices[0].address_net, port);
    ASSERT_TRUE(open_connection);
    ASSERT_EQ(kill(program->pid(), GetParam()), 0);
    const auto status = program->wait_exit();
    ASSERT_TRUE(status) << "still running after the signal";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << read_file(scratch_ / "stderr");
    // The /proc entry is gone because wait_exit reaped the child.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(program->pid())));
    // The program removes its ready file when it ends.
    EXPECT_FALSE(fs::exists(ready));
    EXPECT_TRUE(open_connection->closed_within(5000));
    EXPECT_FALSE(TcpClient::connect(fleet.devices[0].address_net, port));
}

INSTANTIATE_TEST_SUITE_P(Signals, DevsimProgram, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             // Gives the two instances readable names in test output instead of
                             // numeric indexes.
                             return param_info.param == SIGTERM ? std::string("SIGTERM")
                                                                : std::string("SIGINT");
                         });

// One failed start: a label for messages, the arguments after the program path, the expected exit
// code, and text that stderr must contain.
struct BadStart {
    const char* what;
    std::vector<std::string> arguments;
    int exit_code;
    const char* message;
};

TEST(DevsimProgramErrors, BadArgumentsAndFleetsEndWithAMessage) {
    // The process id keeps the scratch folder apart from runs of other test processes.
    const fs::path scratch = fs::temp_directory_path() / ("devsim-bad-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::ofstream(scratch / "bad.fleet") << "[device]\nname = A\ntype = 24\naddress = 127.0.0.2\nspeed = 3\n";
    for (const BadStart& c : {
             BadStart{"no fleet", {}, 2, "--fleet is required"},
             BadStart{"unknown argument", {"--fleet", "x", "--verbose"}, 2, "unknown argument --verbose"},
             BadStart{"port zero", {"--fleet", "x", "--port", "0"}, 2, "--port needs a number"},
             BadStart{"missing fleet file", {"--fleet", (scratch / "none.fleet").string()}, 2, "cannot open"},
             BadStart{"unknown key",
                      {"--fleet", (scratch / "bad.fleet").string()},
                      2,
                      "line 5: unknown key 'speed'"},
         }) {
        // Each case starts a fresh program and reuses the same stderr file, which is truncated at
        // each start.
        Program program(c.arguments, scratch / "stderr");
        const auto status = program.wait_exit();
        ASSERT_TRUE(status) << c.what;
        EXPECT_EQ(WEXITSTATUS(*status), c.exit_code) << c.what;
        EXPECT_NE(read_file(scratch / "stderr").find(c.message), std::string::npos)
            << c.what << ": " << read_file(scratch / "stderr");
    }
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace kvt::devsim::test
