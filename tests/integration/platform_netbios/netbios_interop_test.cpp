// Independent NetBIOS implementations on the far host against this layer:
// Samba's nmblookup and nbtscan see our names, Samba's nmbd's names are found
// and defended against, impacket's session client reaches our listen, and the
// traffic of it all decodes cleanly in tshark. Each test skips when its tool
// is not installed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <iostream>

#include "netbios_fixture.h"

namespace kvt::test {
namespace {

// `command -v` succeeds only when the shell can find the program.
bool installed(const char* program) {
    return kltcp::test::runQuietly(std::string("command -v ") + program);
}

// The do/while(false) makes the macro one statement; `GTEST_SKIP` returns from the test body.
#define REQUIRE_TOOL(program)                                        \
    do {                                                             \
        if (!installed(program)) GTEST_SKIP() << program " missing"; \
    } while (false)

// Samba's tools read their settings from a file of the test's own: no state
// of theirs lands in the system's folders.
class SambaFolder {
  public:
    // `mkdtemp` fills in the XXXXXX in place. The settings bind Samba to `nbhost0` and resolve by
    // broadcast, and every directory it writes lies inside this folder. Only the network is
    // separate on the far host, so the same paths work there.
    SambaFolder() {
        char pattern[] = "/tmp/kvt-samba-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::ofstream(folder_ / "smb.conf") << "[global]\n"
                                               "netbios name = SAMBAHOST\n"
                                               "workgroup = KVTGROUP\n"
                                               "interfaces = nbhost0\n"
                                               "bind interfaces only = yes\n"
                                               "name resolve order = bcast\n"
                                               "lock directory = " << (folder_ / "lock").string() << "\n"
                                            << "state directory = " << (folder_ / "state").string() << "\n"
                                            << "cache directory = " << (folder_ / "cache").string() << "\n"
                                            << "pid directory = " << (folder_ / "pid").string() << "\n"
                                            << "private dir = " << (folder_ / "private").string() << "\n"
                                            << "log file = " << (folder_ / "log").string() << "\n";
        // The subfolders named in the settings must exist before a tool reads them.
        for (const char* sub : {"lock", "state", "cache", "pid", "private"}) std::filesystem::create_directory(folder_ / sub);
    }
    // The error_code overload keeps the destructor from throwing.
    ~SambaFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string config() const { return (folder_ / "smb.conf").string(); }
    std::string path(const char* name) const { return (folder_ / name).string(); }

  private:
    std::filesystem::path folder_;
};

using NetbiosInteropTest = NetbiosTest;

TEST_F(NetbiosInteropTest, SambaToolsSeeOurNames) {
    REQUIRE_TOOL("nmblookup");
    SambaFolder samba;
    // `putName` pads with spaces, so the sixteenth byte is 0x20 and this name ends in <20>.
    ASSERT_EQ(addName("KVTNODE", false, nullptr), NRC_GOODRET);  // KVTNODE<20>
    NCB workstation = command(NCBADDNAME);
    putName(workstation.ncb_name, "KVTNODE");
    workstation.ncb_name[15] = 0;  // KVTNODE<00>, the name scanners show
    ASSERT_EQ(Netbios(&workstation), NRC_GOODRET);

    // `-B` broadcasts the query from the far host to the subnet, and '#20' selects the suffix. The
    // answer line is the address followed by the name.
    const std::string lookup = far->runThere("nmblookup -s " + samba.config() + " -B 10.79.0.255 'KVTNODE#20'");
    EXPECT_NE(lookup.find("10.79.0.1 KVTNODE<20>"), std::string::npos) << lookup;
    const std::string status = far->runThere("nmblookup -s " + samba.config() + " -A 10.79.0.1");
    EXPECT_NE(status.find("KVTNODE         <20> -         B <ACTIVE>"), std::string::npos) << status;
    EXPECT_NE(status.find("KVTNODE         <00> -         B <ACTIVE>"), std::string::npos) << status;

    // `nbtscan` is optional: without it the test still passes on nmblookup alone.
    if (installed("nbtscan")) {
        const std::string scan = far->runThere("nbtscan 10.79.0.1");
        EXPECT_NE(scan.find("10.79.0.1        KVTNODE"), std::string::npos) << scan;
    }
}

TEST_F(NetbiosInteropTest, NmbdNamesAreFoundAndDefended) {
    REQUIRE_TOOL("nmbd");
    SambaFolder samba;
    // `nmbd` stays in the foreground but is put in the background by the shell, with all of its
    // output going to a file. `runThere` therefore returns at once with only `$!`, the pid plus a
    // newline, which the final `kill` uses as it stands.
    const std::string pid = far->runThere("nmbd -F --no-process-group -s " + samba.config() + " >" +
                                          samba.path("nmbd.out") + " 2>&1 & echo $!");
    ASSERT_FALSE(pid.empty());
    std::uint8_t findBuffer[600];
    NCB find = command(NCBFINDNAME);
    putName(find.ncb_callname, "SAMBAHOST");
    find.ncb_buffer = findBuffer;
    // `nmbd` needs time to register SAMBAHOST, so the lookup is repeated for up to 20 s. The
    // length is set before each try so each try offers the whole buffer.
    const bool found = kltcp::test::eventually([&] {
        find.ncb_length = sizeof findBuffer;
        return Netbios(&find) == NRC_GOODRET;
    }, std::chrono::seconds(20));
    EXPECT_TRUE(found);
    if (found) {
        FIND_NAME_HEADER header;
        std::memcpy(&header, findBuffer, sizeof header);
        EXPECT_EQ(header.node_count, 1);
        FIND_NAME_BUFFER owner;
        std::memcpy(&owner, findBuffer + sizeof header, sizeof owner);
        EXPECT_EQ(owner.source_addr[5], 2);  // 10.79.0.2
        // `nmbd` holds SAMBAHOST as unique, so our claim to it must fail as a duplicate.
        EXPECT_EQ(addName("SAMBAHOST", false, nullptr), NRC_DUPNAME);
    }
    far->runThere("kill " + pid);
}

TEST_F(NetbiosInteropTest, ImpacketSessionClientReachesOurListen) {
    if (!kltcp::test::runQuietly("/usr/bin/python3 -c 'import impacket.nmb'")) GTEST_SKIP() << "python3-impacket missing";
    ASSERT_EQ(addName("KVTSERVER", false, nullptr), NRC_GOODRET);
    // ASYNCH makes the call return at once, with `ncb_retcode` pending until a caller arrives. The
    // call name "*" accepts any caller.
    NCB listen = command(NCBLISTEN | ASYNCH);
    putName(listen.ncb_name, "KVTSERVER");
    putName(listen.ncb_callname, "*");
    ASSERT_EQ(Netbios(&listen), NRC_GOODRET);

    // `runThere` blocks until Python exits, and Python waits for our reply, so the client runs on
    // another thread.
    auto client = std::async(std::launch::async, [&] {
        return far->runThere(
            "/usr/bin/python3 -c \"\n"
            "from impacket import nmb\n"
            "s = nmb.NetBIOSTCPSession('PYCLIENT', 'KVTSERVER', '10.79.0.1', timeout=10)\n"
            "s.send_packet(b'ping from impacket')\n"
            "print('reply:', s.recv_packet(10).get_trailer().decode())\n"
            "\"");
    });
    // The library completes the listen on its own thread, so the return code is read atomically
    // until it leaves NRC_PENDING.
    ASSERT_TRUE(kltcp::test::eventually([&] { return __atomic_load_n(&listen.ncb_retcode, __ATOMIC_ACQUIRE) != NRC_PENDING; },
                                        std::chrono::seconds(15)));
    ASSERT_EQ(listen.ncb_retcode, NRC_GOODRET);
    // The caller's name is blank-padded to sixteen bytes; only its first eight are compared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(listen.ncb_callname), 8), "PYCLIENT");

    std::uint8_t in[100];
    NCB receive = command(NCBRECV);
    receive.ncb_lsn = listen.ncb_lsn;
    receive.ncb_buffer = in;
    receive.ncb_length = sizeof in;
    ASSERT_EQ(Netbios(&receive), NRC_GOODRET);
    // On return `ncb_length` holds the number of bytes received, 18 here.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), receive.ncb_length), "ping from impacket");
    std::string pong = "pong from kvt";
    NCB send = command(NCBSEND);
    send.ncb_lsn = listen.ncb_lsn;
    send.ncb_buffer = reinterpret_cast<std::uint8_t*>(pong.data());
    send.ncb_length = static_cast<std::uint16_t>(pong.size());
    ASSERT_EQ(Netbios(&send), NRC_GOODRET);
    // `get` waits for Python to end and yields everything it printed.
    const std::string output = client.get();
    EXPECT_NE(output.find("reply: pong from kvt"), std::string::npos) << output;
    NCB hangUp = command(NCBHANGUP);
    hangUp.ncb_lsn = listen.ncb_lsn;
    Netbios(&hangUp);
}

TEST_F(NetbiosInteropTest, CapturedTrafficDecodesWithoutMalformedPackets) {
    REQUIRE_TOOL("tshark");
    // tshark decodes as it captures, a line at a time, into a file of ours;
    // its report that the capture started is the signal to begin.
    const std::string base = "/tmp/kvt-netbios-" + std::to_string(getpid());
    const std::string decodedPath = base + ".txt", reportPath = base + ".err";
    const pid_t tshark = fork();
    ASSERT_GE(tshark, 0);
    if (tshark == 0) {
        const int out = open(decodedPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        // `-l` flushes after each packet and `-V` prints full decodes, so the file grows as
        // traffic passes on the bridge.
        execlp("tshark", "tshark", "-l", "-V", "-i", Bridge, static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto fileText = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // tshark reports "Capture started" on its error output only once it listens, and packets sent
    // earlier would go unseen.
    ASSERT_TRUE(kltcp::test::eventually([&] { return fileText(reportPath).find("Capture started") != std::string::npos; }));

    // Names, node status, a datagram and a session with data.
    std::uint8_t sender = 0;
    ASSERT_EQ(addName("CAPTURE", false, &sender), NRC_GOODRET);
    // The agent answers "0 " and more on success.
    ASSERT_EQ(far->ask("add FARNAME").substr(0, 2), "0 ");
    std::vector<std::uint8_t> status(600);
    NCB astat = askAbout(NCBASTAT, "FARNAME", status);
    EXPECT_EQ(Netbios(&astat), NRC_GOODRET);
    ADAPTER_STATUS header;
    std::memcpy(&header, status.data(), sizeof header);
    // FARNAME is the only name the far host holds.
    EXPECT_EQ(header.name_count, 1);
    std::string text = "datagram";
    NCB datagram = command(NCBDGSEND);
    datagram.ncb_num = sender;
    putName(datagram.ncb_callname, "FARNAME");
    datagram.ncb_buffer = reinterpret_cast<std::uint8_t*>(text.data());
    datagram.ncb_length = static_cast<std::uint16_t>(text.size());
    EXPECT_EQ(Netbios(&datagram), NRC_GOODRET);
    std::uint8_t lsn = 0;
    std::string farLsn;
    ASSERT_TRUE(callFar("CAPTURE", "FARNAME", 0, 0, &lsn, &farLsn));
    // The 3000 bytes cycle through 0 to 250, as `pattern` takes i % 251.
    auto data = pattern(3000);
    NCB send = command(NCBSEND);
    send.ncb_lsn = lsn;
    send.ncb_buffer = data.data();
    send.ncb_length = static_cast<std::uint16_t>(data.size());
    EXPECT_EQ(Netbios(&send), NRC_GOODRET);
    NCB hangUp = command(NCBHANGUP);
    hangUp.ncb_lsn = lsn;
    EXPECT_EQ(Netbios(&hangUp), NRC_GOODRET);

    // The last packets decoded (the session's end) tell that everything is in.
    EXPECT_TRUE(kltcp::test::eventually([&] { return fileText(decodedPath).find("Flags: 0x011 (FIN, ACK)") != std::string::npos; }));
    // SIGINT lets tshark stop and finish its output; `waitpid` then reaps it before the file is
    // read a last time.
    kill(tshark, SIGINT);
    int exitStatus = 0;
    waitpid(tshark, &exitStatus, 0);
    const std::string decoded = fileText(decodedPath);
    std::filesystem::remove(decodedPath);
    std::filesystem::remove(reportPath);
    EXPECT_NE(decoded.find("NetBIOS Name Service"), std::string::npos);
    EXPECT_NE(decoded.find("NetBIOS Session Service"), std::string::npos);
    EXPECT_NE(decoded.find("NetBIOS Datagram Service"), std::string::npos);
    // Any packet that failed to decode would be marked "Malformed" somewhere in the text.
    EXPECT_EQ(decoded.find("Malformed"), std::string::npos);
    // The first 20000 characters are enough to see which protocol layer went wrong.
    if (HasFailure()) std::cerr << decoded.substr(0, 20000);
}

}  // namespace
}  // namespace kvt::test
