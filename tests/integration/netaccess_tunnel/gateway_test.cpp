// Remote access across network namespaces: the device lives in a namespace of
// its own behind a gateway whose kvt-remote-access relays to it; the PC's
// namespace has a route to the gateway only, never to the device's address.
// The library's own kvt-remote-access (in the PC's namespace) reaches the
// device through the gateway: described once with settings, then a fresh
// process reaches it by name alone: memory, an XML-RPC call and a channel
// data stream. Run inside scripts/isolated.sh.
#include <gtest/gtest.h>
#include <kltcp20.h>
#include <kvt/platform.h>
#include <netvan20.h>
#include <signal.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kvt/test/child_count.h"
#include "kvt/test/child_process.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/temp_folder.h"
#include "settings/device_settings.h"
#include "settings_text.h"
#include "tunnel_environment.h"

namespace netvan::test {
namespace {

using kvt::test::childProcesses;

constexpr const char* kDeviceAddress = "10.78.0.2";
constexpr const char* kGatewayAddress = "10.79.0.2";
constexpr const char* kPcPort = "kvtpcgw0";

// The gateway namespace: the device on a loopback address of its own, the
// gateway's relay on the link to the PC. Arguments: simulator, relay, fleet,
// device ready file, report folder.
const char* const kGatewayScript = R"(
devsim=$1 relay=$2 fleet=$3 ready=$4 reports=$5
ip link set lo up || exit 3
ip addr add 10.78.0.2/32 dev lo || exit 3
tries=0
until ip link show kvtgw0 >/dev/null 2>&1; do
  tries=$((tries + 1)); [ "$tries" -le 500 ] || exit 4; sleep 0.02
done
ip addr add 10.79.0.2/24 dev kvtgw0 && ip link set kvtgw0 up || exit 5
"$devsim" --fleet "$fleet" --port 1200 --ready-file "$ready" & device=$!
trap 'kill $device $gateway 2>/dev/null; wait; exit 0' TERM
tries=0
until [ -e "$ready" ]; do
  tries=$((tries + 1)); [ "$tries" -le 500 ] || exit 6; sleep 0.02
done
"$relay" -s 10.78.0.2 -l 10.79.0.2 -r "$reports/" & gateway=$!
wait
)";

const char* const kGatewayFleet = R"(
[device]
name = FarDev
type = 24
address = 10.78.0.2
stream_samples = 32
stream_frames = 300
)";

bool runQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string netNamespace(const std::string& process) {
    std::error_code failed;
    return std::filesystem::read_symlink("/proc/" + process + "/ns/net", failed).string();
}

class Gateway {
  public:
    bool start(std::string& error) {
        std::ofstream(folder.file("fleet")) << kGatewayFleet;
        std::filesystem::create_directories(folder.file("reports"));
        std::vector<std::string> text = {"/bin/sh", "-c", kGatewayScript, "gateway", KVT_BIN_DIR "/kvt-devsim",
                                         KVT_TUNNEL_PROGRAM, folder.file("fleet"), folder.file("ready"),
                                         folder.file("reports")};
        std::vector<char*> arguments;
        for (auto& piece : text) arguments.push_back(piece.data());
        arguments.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (unshare(CLONE_NEWNET) != 0) _exit(126);
            execv(arguments[0], arguments.data());
            _exit(127);
        }
        if (pid_ < 0) return (error = "fork", false);
        if (!eventually([&] { return netNamespace(std::to_string(pid_)) != netNamespace("self"); }))
            return (error = "no namespace", false);
        const std::string pid = std::to_string(pid_);
        if (!runQuietly(std::string("ip link add ") + kPcPort + " type veth peer name kvtgw0 netns " + pid) ||
            !runQuietly(std::string("ip addr add 10.79.0.1/24 dev ") + kPcPort) ||
            !runQuietly(std::string("ip link set ") + kPcPort + " up"))
            return (error = "cannot link the gateway", false);
        if (!eventually([&] {
                for (const auto& file : std::filesystem::directory_iterator(folder.file("reports")))
                    if (file.path().extension() == ".info") return true;
                return false;
            }))
            return (error = "the gateway's relay never listened", false);
        return true;
    }
    ~Gateway() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        runQuietly(std::string("ip link del ") + kPcPort);
    }

  private:
    kvt::test::TempFolder folder{"netvan-gateway"};
    pid_t pid_ = -1;
};


const char* const kEchoCall =
    "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>Echo</methodName>\r\n"
    "<params><param><value><i4>5</i4></value></param></params></methodCall>\r\n";

// Channel 1 streamed through the tunnel by retrieval: every sample arrives
// once and in order (the device counts each channel's samples on from 0).
int streamThroughTheTunnel(std::int32_t session) {
    constexpr std::uint64_t kSamples = 300 * 32;
    const std::uint32_t parameters[4] = {};
    if (Ether_ACTActivate(session, parameters) != 0) return 20;
    std::uint8_t list[2 + 34] = {1, 0, 1, 0};  // one entry: channel 1
    if (Ether_ACTRegisterChannelList(session, 0, list) != 0) return 21;
    std::uint16_t next = 0;
    std::uint64_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen < kSamples) {
        if (std::chrono::steady_clock::now() > deadline) return 22;
        const void* table = nullptr;
        if (Ether_ReceiveChannelData(session, 0, 0, &table) != 0) return 23;
        for (auto* d = static_cast<const ETHER_BLOCK_DESCRIPTOR*>(table); d->tag != ETHER_TAG_END; ++d) {
            if (d->tag != 1) continue;
            for (std::uint32_t i = 0; i < d->count; ++i) {
                std::uint16_t value = 0;
                std::memcpy(&value, static_cast<const std::uint8_t*>(d->payload) + 2 * i, 2);
                if (value != next++) return 24;
            }
            seen += d->count;
        }
    }
    return Ether_ACTDeactivate(session) == 0 ? 0 : 25;
}

// What the fresh process does: reaches the device by its name alone.
int useByName() {
    std::uint32_t registration = 0;
    if (Ether_RegisterToNet("PC", 0, 1, 0, "1200", &registration) != 0) return 10;
    const std::int32_t session = Ether_Open("FarDev");
    if (session <= 0) return 11;
    if (childProcesses().size() != 1) return 12;  // the tunnel started by itself
    std::uint16_t words[256] = {};
    if (Ether_ReadBlock(session, 0x1000, words, 256) != 0) return 13;
    char* answer = nullptr;
    if (Ether_XMLRPCCallPtr(session, kEchoCall, &answer) != 0 || answer == nullptr) return 14;
    const bool echoed = std::string(answer).find("<i4>5</i4>") != std::string::npos;
    GlobalFree(answer);
    if (!echoed) return 15;
    if (const int streamed = streamThroughTheTunnel(session); streamed != 0) return streamed;
    Ether_Close(session);
    if (Ether_DeselectDevice("FarDev") != 0 || !childProcesses().empty()) return 16;
    ETHER_STATUS_RECORD status{};
    if (Ether_GetStatus("FarDev", &status) != 0) return 17;
    if (childProcesses().size() != 1) return 18;  // started again
    Ether_DeselectDevice("FarDev");
    Ether_UnRegisterFromNet("PC", 1, 0, registration);
    return childProcesses().empty() ? 0 : 19;
}

TEST(GatewayTest, DescribedWithSettingsThenReachedByNameFromAFreshProcess) {
    if (!kvt::test::inPrivateNetwork()) GTEST_SKIP() << "namespaces only inside scripts/isolated.sh";
    tunnelEnvironment();
    Gateway gateway;
    std::string error;
    ASSERT_TRUE(gateway.start(error)) << error;
    ASSERT_FALSE(runQuietly(std::string("ip route get ") + kDeviceAddress)) << "the device must not be routed to the PC";

    KLTCP_AddIPResolverData("kvt-test-unused", "");
    std::uint32_t registration = 0;
    ASSERT_EQ(Ether_RegisterToNet("PC", 0, 1, 0, "1200", &registration), 0);
    const std::string settings = tunnelSettings(kGatewayAddress, "0.0.0.0");
    DEVICE_DESCRIPTION description{};
    ASSERT_EQ(Ether_GetDeviceDescriptionEx(static_cast<std::int32_t>(registration), settings.c_str(), &description), 0);
    EXPECT_STREQ(description.deviceName, "FarDev");
    EXPECT_EQ(childProcesses().size(), 1u) << "the temporary tunnel ended; the gateway is the only child";
    ASSERT_TRUE(loadSettings("FarDev"));
    Ether_UnRegisterFromNet("PC", 1, 0, registration);

    // The same program again, as a fresh process with the same settings.
    setenv("KVT_TUNNEL_TEST_COMMON", tunnelEnvironment().commonFolder.c_str(), 1);
    kvt::test::ChildProcess fresh({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                   "--gtest_filter=GatewayTest.DISABLED_FreshProcessByName"});
    unsetenv("KVT_TUNNEL_TEST_COMMON");
    ASSERT_TRUE(fresh.started());
    const std::string output = fresh.readAll();
    EXPECT_EQ(fresh.wait(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    Ether_DeleteDevice("FarDev");
    EXPECT_EQ(childProcesses().size(), 1u) << "only the gateway is left until it ends";
}

// Run only by the test above, in a process of its own.
TEST(GatewayTest, DISABLED_FreshProcessByName) { EXPECT_EQ(useByName(), 0); }

}  // namespace
}  // namespace netvan::test
