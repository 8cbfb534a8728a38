/*
 * Starts a test device host: a forked child that moves into a fresh network namespace and runs a
 * shell script that waits for its veth end, gives it addresses and execs the simulator. start
 * builds a temporary folder with the fleet file and prepares every exec argument before fork.
 * After the fork, the parent waits with eventually until the child's namespace differs from its
 * own. It then creates the veth pair with the peer placed in the child's namespace, enslaves the
 * PC end to the bridge and waits for the ready file or the child's exit. stop, also run by the
 * destructor, terminates and reaps the child, deletes the PC's veth end and removes the folder.
 * The child's stderr goes to a file in that folder, whose text childErrors appends to error
 * messages.
 */
#include "device_host.h"

#include "test_network.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kltcp::test {
namespace {

// Run by the child after it left the PC's namespace: waits (bounded) for its
// end of the veth pair to arrive, configures it and becomes the simulator.
// Arguments: simulator, fleet file, port, ready file, then the addresses.
const char* const HostScript = R"(
devsim=$1 fleet=$2 port=$3 ready=$4
shift 4
ip link set lo up || exit 3
tries=0
until ip link show kvtdev0 >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -le 500 ] || { echo "kvtdev0 never arrived" >&2; exit 4; }
  sleep 0.02
done
for address in "$@"; do ip addr add "$address" dev kvtdev0 || exit 5; done
ip link set kvtdev0 up || exit 6
exec "$devsim" --fleet "$fleet" --port "$port" --ready-file "$ready"
)";

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Errors go into `failed` and give an empty path, so an ended or unknown process yields "" rather
// than throwing.
std::string namespaceOf(const std::string& process) {
    std::error_code failed;
    return std::filesystem::read_symlink("/proc/" + process + "/ns/net", failed).string();
}

}  // namespace

// Both stdout and stderr are discarded; a nonzero exit status or a shell that cannot start both
// give false.
bool runQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The && chain stops at the first failing step and leaves earlier steps in place, e.g. a bridge
// that exists without its address.
bool makeBridge(const std::string& bridge, const std::string& address) {
    return runQuietly("ip link add " + bridge + " type bridge forward_delay 0") &&
           runQuietly("ip addr add " + address + " dev " + bridge) && runQuietly("ip link set " + bridge + " up");
}

DeviceHost::DeviceHost(std::string bridgePort, std::vector<std::string> addresses)
    : bridgePort_(std::move(bridgePort)), addresses_(std::move(addresses)) {}

DeviceHost::~DeviceHost() {
    stop();
}

bool DeviceHost::start(const std::string& fleetText, std::uint16_t port, const std::string& bridge,
                       std::string& error) {
    // mkdtemp rewrites the trailing XXXXXX in place, so on success `pattern` holds the path of the
    // created folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "kvt-host-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder for the host";
        return false;
    }
    folder_ = pattern;
    const auto fleet = folder_ / "fleet", ready = folder_ / "ready", errors = folder_ / "stderr";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the child can read the file.
    std::ofstream(fleet) << fleetText;

    // Everything the child needs is prepared before fork: after it, the child
    // only makes system calls until exec.
    std::vector<std::string> argumentText = {"/bin/sh",
                                             "-c",
                                             HostScript,
                                             "host",
                                             KVT_BIN_DIR "/kvt-devsim",
                                             fleet.string(),
                                             std::to_string(port),
                                             ready.string()};
    // "host" above becomes $0 of sh -c, so the script sees the simulator as $1 and these addresses
    // after its shift 4.
    argumentText.insert(argumentText.end(), addresses_.begin(), addresses_.end());
    std::vector<char*> arguments;
    // The pointers refer into argumentText's strings, which are not touched again before execv, so
    // they stay valid in the child.
    for (auto& text : argumentText) arguments.push_back(text.data());
    arguments.push_back(nullptr);
    const std::string errorsPath = errors.string();

    pid_ = fork();
    if (pid_ < 0) {
        error = "cannot fork the host";
        return false;
    }
    if (pid_ == 0) {
        // Failing opens are tolerated: the child keeps its inherited descriptor for that stream.
        const int errorFile = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nothing = open("/dev/null", O_RDWR);
        if (errorFile >= 0) dup2(errorFile, 2);
        if (nothing >= 0) {
            dup2(nothing, 0);
            dup2(nothing, 1);
        }
        // Exit status 126 marks a failed unshare and 127 a failed exec, so the two can be told
        // apart.
        if (unshare(CLONE_NEWNET) != 0) _exit(126);
        execv(arguments[0], arguments.data());
        _exit(127);
    }

    // "netns <pid>" places the peer in whatever namespace the child is in now; before unshare that
    // would be the PC's own.
    if (!eventually([&] { return hasOwnNamespace(); })) {
        error = "the host never entered a namespace of its own" + childErrors();
        return false;
    }
    const std::string pid = std::to_string(pid_);
    // The peer is created as kvtdev0 directly inside the child's namespace, which the script waits
    // for with up to 500 tries.
    if (!runQuietly("ip link add " + bridgePort_ + " type veth peer name kvtdev0 netns " + pid) ||
        !runQuietly("ip link set " + bridgePort_ + " master " + bridge) ||
        !runQuietly("ip link set " + bridgePort_ + " up")) {
        error = "cannot link the host to " + bridge + childErrors();
        return false;
    }
    // A child that ended is reaped here, so that stop() never signals its id.
    const auto ended = [&] {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs; only a return of pid_ means it
        // ended and was reaped.
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
    };
    // The second exists check turns an early exit of the child without a ready file into a
    // failure.
    if (!eventually([&] { return std::filesystem::exists(ready) || ended(); }) ||
        !std::filesystem::exists(ready)) {
        error = "the host's devices never listened" + childErrors();
        return false;
    }
    return true;
}

// An empty link means the child is gone or unreadable, which counts as not yet in a namespace of
// its own.
bool DeviceHost::hasOwnNamespace() const {
    const std::string own = namespaceOf(std::to_string(pid_));
    return !own.empty() && own != namespaceOf("self");
}

// /proc/<pid>/net/snmp shows the counters of the namespace that pid is in. For example, "Udp:
// InDatagrams NoPorts ..." above "Udp: 12 3 ..." gives 12+3 plus InErrors and IgnoredMulti. Index
// 0 holds the "Udp:" label, so the loop starts at 1.
std::optional<std::uint64_t> DeviceHost::udpDatagramsReceived() const {
    if (pid_ <= 0) return std::nullopt;
    // Two "Udp:" lines: the counter names, then their values.
    std::istringstream snmp(readFile("/proc/" + std::to_string(pid_) + "/net/snmp"));
    std::vector<std::vector<std::string>> udpLines;
    for (std::string line; std::getline(snmp, line);) {
        // The prefix test at position 0 skips "UdpLite:" lines, because their fourth character is
        // 'L', not ':'.
        if (line.rfind("Udp:", 0) != 0) continue;
        std::istringstream fields(line);
        udpLines.emplace_back(std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>());
    }
    if (udpLines.size() != 2 || udpLines[0].size() != udpLines[1].size()) return std::nullopt;
    std::uint64_t total = 0;
    for (std::size_t i = 1; i < udpLines[0].size(); ++i) {
        const std::string& name = udpLines[0][i];
        if (name == "InDatagrams" || name == "NoPorts" || name == "InErrors" || name == "IgnoredMulti") {
            total += std::stoull(udpLines[1][i]);
        }
    }
    return total;
}

// An empty or missing stderr file yields just ": ".
std::string DeviceHost::childErrors() const {
    return ": " + readFile(folder_ / "stderr");
}

// After SIGTERM, waitpid returning nonzero means either the child was reaped or it errored. If
// eventually gives up, SIGKILL and a blocking wait follow. The veth deletion and folder removal
// also run after a start that failed part way.
void DeviceHost::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        if (!eventually([&] { return waitpid(pid_, &status, WNOHANG) != 0; })) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    // The pair goes with either end; the host's end went with its namespace.
    runQuietly("ip link del " + bridgePort_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace kltcp::test
