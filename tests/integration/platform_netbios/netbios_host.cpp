/*
 * Runs the agent in a child process with a network namespace of its own and talks to it in lines
 * over its standard input and output. `start` forks the child, which leaves our namespace and runs
 * a script that waits for `nbhost0`, gives it the address and then becomes the agent. The parent
 * waits until the child's namespace differs from its own, moves the veth peer into it and waits
 * for "ready". `begin` writes "id command" lines, and `answer` reads lines until one carries that
 * id, keeping the others in `early_`. `runThere` runs shell text inside the same namespace.
 */
#include "netbios_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "device_host.h"
#include "test_network.h"

namespace kvt::test {
namespace {

// "host" becomes the script's $0, so the agent's path is $1 and the address $2. It polls 500 times
// at 0.02 s (about 10 s) for `nbhost0`, which appears only once the parent moves it in. Exit codes
// 3 to 6 tell which step failed.
const char* const HostScript = R"(
agent=$1 address=$2
ip link set lo up || exit 3
tries=0
until ip link show nbhost0 >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -le 500 ] || { echo "nbhost0 never arrived" >&2; exit 4; }
  sleep 0.02
done
ip addr add "$address" dev nbhost0 || exit 5
ip link set nbhost0 up || exit 6
exec "$agent"
)";

// The error_code overload does not throw: an unreadable link gives an empty string, which the
// caller treats as "not yet".
std::string namespaceOf(const std::string& process) {
    std::error_code failed;
    return std::filesystem::read_symlink("/proc/" + process + "/ns/net", failed).string();
}

}  // namespace

bool NetbiosHost::start(const std::string& bridge, std::string& error) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        error = "no pipes";
        return false;
    }
    // The pipes are O_CLOEXEC, but the dup2 copies on 0 and 1 are not, so only those ends reach
    // the agent across exec.
    std::vector<std::string> text = {"/bin/sh", "-c", HostScript, "host", KVT_BIN_DIR "/netbios_agent", address_};
    std::vector<char*> arguments;
    for (auto& t : text) arguments.push_back(t.data());
    arguments.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        if (unshare(CLONE_NEWNET) != 0) _exit(126);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    // After fork the child may not have called unshare yet, and a veth peer moved into "pid's
    // namespace" too early would land in ours.
    if (!kltcp::test::eventually([&] {
            const std::string own = namespaceOf(std::to_string(pid_));
            return !own.empty() && own != namespaceOf("self");
        })) {
        error = "no namespace";
        return false;
    }
    const std::string pid = std::to_string(pid_);
    if (!kltcp::test::runQuietly("ip link add " + port_ + " type veth peer name nbhost0 netns " + pid) ||
        !kltcp::test::runQuietly("ip link set " + port_ + " master " + bridge) ||
        !kltcp::test::runQuietly("ip link set " + port_ + " up")) {
        error = "cannot link the host";
        return false;
    }
    // The agent writes "ready" once it runs; 10 s matches the script's own wait for the interface.
    if (readLine(std::chrono::seconds(10)) != "ready") {
        error = "the agent did not start";
        return false;
    }
    return true;
}

NetbiosHost::~NetbiosHost() {
    if (in_ >= 0) close(in_);  // the agent ends at the end of its input
    if (pid_ > 0) {
        int status = 0;
        // `waitpid` with WNOHANG returns 0 while the child still runs, so the agent gets 3 s to
        // leave after its input closes and is then killed.
        if (!kltcp::test::eventually([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, std::chrono::seconds(3))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (out_ >= 0) close(out_);
    kltcp::test::runQuietly("ip link del " + port_);
}

std::string NetbiosHost::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Lines already buffered are served before any read, so one read that brought several
        // lines feeds several calls.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd entry{out_, POLLIN, 0};
        // Timeout, end of file and read errors all give an empty string, the same as an empty
        // line.
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) return {};
        char buffer[512];
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0) return {};
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

int NetbiosHost::begin(const std::string& command) {
    const int id = nextId_++;
    const std::string line = std::to_string(id) + " " + command + "\n";
    // A short write gives -1; `answer(-1)` then waits for a "-1 " prefix and ends empty after its
    // limit.
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
    return id;
}

std::string NetbiosHost::answer(int id, std::chrono::milliseconds limit) {
    const std::string prefix = std::to_string(id) + " ";
    // An answer that arrived while another id was awaited is found here, returned once and
    // removed.
    for (auto it = early_.begin(); it != early_.end(); ++it) {
        if (it->rfind(prefix, 0) == 0) {
            std::string found = it->substr(prefix.size());
            early_.erase(it);
            return found;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string line =
            readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        if (line.empty()) return {};
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        early_.push_back(line);
    }
    return {};
}

std::string NetbiosHost::runThere(const std::string& command) const {
    // The command goes into a temporary file run by `sh` under `nsenter -n`, so multi-line text
    // and quotes need no escaping. Error output is merged, and the file is removed either way.
    char path[] = "/tmp/kvt-nb-command-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    const bool written = write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size());
    close(fd);
    std::string output;
    if (written) {
        const std::string line = "nsenter -t " + std::to_string(pid_) + " -n sh " + path + " 2>&1";
        if (FILE* pipe = popen(line.c_str(), "r")) {
            char buffer[512];
            size_t got = 0;
            while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
            pclose(pipe);
        }
    }
    unlink(path);
    return output;
}

std::string NetbiosHost::ask(const std::string& command, std::chrono::milliseconds limit) {
    return answer(begin(command), limit);
}

}  // namespace kvt::test
