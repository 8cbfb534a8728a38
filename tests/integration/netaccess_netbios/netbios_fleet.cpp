/*
 * Builds the world of the NetBIOS tests. A private network namespace with a veth adapter is
 * entered once per process, a kvt-devsim process serves two devices from a generated fleet text,
 * and the fixture registers the local name. The optional Agent is a second process driven over
 * pipes with numbered command lines. Children read and write pipes and send standard error to a
 * file, and each is stopped with SIGTERM and reaped. TearDown undoes startDevices in reverse
 * order: sessions, then the name, then the device process.
 */
#include "netbios_fleet.h"

#include <fcntl.h>
#include <netvan20.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "kvt/test/network_namespace.h"

// environ is passed to posix_spawn, so children inherit KVT_NETBIOS_RETRY_MS once
// enterPrivateNetwork has set it.
extern char** environ;

namespace nbtest {

namespace {

constexpr char kAdapterSetUp[] =
    "ip link set lo up && ip link add nb0 type veth peer name nb1 && "
    "ip addr add 10.77.0.1/24 brd 10.77.0.255 dev nb0 && ip addr add 10.77.0.11/24 dev nb0 && "
    "ip addr add 10.77.0.12/24 dev nb0 && ip link set nb1 up && ip link set nb0 up";

std::string binary(const char* name) { return std::string(KVT_BIN_DIR) + "/" + name; }

// The child's standard error goes to `errorFile`: were it the test's own, a
// child left behind by a test that crashed would keep ctest waiting for the
// end of the test's output until its time-out.
pid_t spawn(std::vector<std::string> arguments, int in, int out, const std::string& errorFile = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative descriptor leaves the child with the parent's stream. The pipes are O_CLOEXEC,
    // but the dup2 copies on 0 and 1 lack that flag and survive exec.
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv;
    // The arguments vector is taken by value, so these writable pointers stay valid until
    // posix_spawn returns.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so argv[0] must be the full path that binary() builds.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // waitpid is retried after EINTR so the child is reaped. Setting pid to -1 makes a second stop
    // do nothing.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

// One line from `fd`, waiting at most `ms` for each byte ("" at the end).
std::string readLine(int fd, int ms) {
    std::string line;
    char c = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // A time-out, end of file or read error returns what was read so far, and the newline is
        // dropped: "ready\n" gives "ready".
        if (::poll(&p, 1, ms) <= 0) return line;
        if (::read(fd, &c, 1) != 1 || c == '\n') return line;
        line += c;
    }
}

}  // namespace

bool enterPrivateNetwork(std::string& error) {
    static bool entered = false;
    if (entered) return true;
    if (!kvt::test::inPrivateNetwork()) {
        error = "runs only inside scripts/isolated.sh";
        return false;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        error = "unshare: " + std::to_string(errno);
        return false;
    }
    // Registrations and name queries of this namespace's service (started by
    // the first NetBIOS program here) wait 50 ms instead of 250 ms per try.
    ::setenv("KVT_NETBIOS_RETRY_MS", "50", 1);
    if (std::system(kAdapterSetUp) != 0) {
        error = "the veth adapter could not be made";
        return false;
    }
    entered = true;
    return true;
}

DeviceProcess::~DeviceProcess() { stop(pid_); }

bool DeviceProcess::start(const std::string& fleetText, std::string& error) {
    const std::string fleet = folder_.file("netbios.fleet");
    std::ofstream(fleet) << fleetText;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    pid_ = spawn({binary("kvt-devsim"), "--fleet", fleet, "--root", folder_.file("root")}, -1, out[1],
                 folder_.file("devsim.err"));
    ::close(out[1]);
    // One line per device once every device listens.
    std::string lines;
    // There is one line per device of netbiosFleet's two. An empty line from a time-out or end of
    // file also fails, and the error then carries the lines already read plus devsim.err.
    for (int device = 0; device < 2; ++device) {
        const std::string line = readLine(out[0], 20000);
        if (line.find("listening") == std::string::npos) {
            std::ifstream errors(folder_.file("devsim.err"));
            error = "kvt-devsim did not start: " + lines + line + std::string(std::istreambuf_iterator<char>(errors), {});
            ::close(out[0]);
            return false;
        }
        lines += line + "\n";
    }
    ::close(out[0]);
    return pid_ > 0;
}

Agent::~Agent() {
    if (in_ >= 0) ::close(in_);
    stop(pid_);
    if (out_ >= 0) ::close(out_);
}

bool Agent::start() {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    pid_ = spawn({binary("netbios_agent")}, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    return pid_ > 0 && readLine(out_, 10000) == "ready";
}

std::string Agent::ask(const std::string& command) {
    // With next_ at 3, "find X" goes out as "3 find X\n", and an answer "3 0 1" comes back as "0
    // 1". An answer without the id is returned whole.
    const std::string id = std::to_string(next_++);
    const std::string line = id + " " + command + "\n";
    if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    const std::string answer = readLine(out_, 15000);
    return answer.starts_with(id + " ") ? answer.substr(id.size() + 1) : answer;
}

std::vector<std::string> Agent::askAll(const std::vector<std::string>& commands) {
    std::string lines;
    // All lines are written at once so that the agent can run them concurrently. The answers
    // arrive in completion order, so the id is cut at the first blank without being matched to a
    // command.
    for (const std::string& command : commands) lines += std::to_string(next_++) + " " + command + "\n";
    std::vector<std::string> answers;
    if (::write(in_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return answers;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string answer = readLine(out_, 15000);
        const auto blank = answer.find(' ');
        answers.push_back(blank == std::string::npos ? answer : answer.substr(blank + 1));
    }
    return answers;
}

std::string netbiosFleet(const std::string& extra) {
    std::ostringstream text;
    // `extra` lands at the end of the first [device] section, so knobs such as
    // "netbios_hangup_after = 1" affect kDevice1 only.
    text << "[device]\nname = " << kDevice1 << "\nlong_name = first netbios device\ntype = 1\n"
         << "address = 10.77.0.11\nnetbios = yes\nnetbios_lana = 0\nyear = 2007\nserial = 1\n"
         << extra << "\n[device]\nname = " << kDevice2 << "\nlong_name = second netbios device\ntype = 1\n"
         << "address = 10.77.0.12\nnetbios = yes\nnetbios_lana = 0\n";
    return text.str();
}

void NetbiosTest::SetUp() {
    std::string error;
    if (!enterPrivateNetwork(error)) GTEST_SKIP() << error;
}

void NetbiosTest::TearDown() {
    for (const std::int32_t session : sessions) Ether_Close(session);
    sessions.clear();
    if (registered) Ether_UnRegisterFromNet(kLocalName, 0, 0, 0);
    registered = false;
    devices.reset();
}

void NetbiosTest::startDevices(const std::string& extraForDevice1) {
    devices = std::make_unique<DeviceProcess>();
    std::string error;
    // An ASSERT here returns only from startDevices. Registration runs only after both devices
    // listen.
    ASSERT_TRUE(devices->start(netbiosFleet(extraForDevice1), error)) << error;
    std::uint32_t handle = 0;
    ASSERT_EQ(Ether_RegisterToNet(kLocalName, 0, 0, 0, nullptr, &handle), 0);
    // The flag is set only after a successful registration, so TearDown unregisters only a name
    // that is held.
    registered = true;
}

std::int32_t NetbiosTest::open(const char* device) {
    const std::int32_t session = Ether_Open(device);
    // Negative results such as -kNameNotFound are not kept, so TearDown never closes them.
    if (session > 0) sessions.push_back(session);
    return session;
}

}  // namespace nbtest
