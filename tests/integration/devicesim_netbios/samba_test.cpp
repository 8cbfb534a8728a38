// An independent NetBIOS implementation looks at the simulated devices:
// Samba's nmblookup asks this host's node status and finds every device name
// and the device group. Skips when nmblookup is not installed.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "kvt/test/temp_folder.h"
#include "nb_client.h"

namespace kvt::test {
namespace {

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

class NbSambaTest : public NbDeviceTest {};

TEST_F(NbSambaTest, NodeStatusListsTheDeviceNamesAndTheGroup) {
    if (std::system("command -v nmblookup >/dev/null 2>&1") != 0) GTEST_SKIP() << "nmblookup missing";
    start(nbDevice("u-Nodyra07000001", 2) + nbDevice("VELDRAN_09000003", 3));
    // Samba's state stays in a folder of the test's own.
    TempFolder samba("kvt-samba");
    std::ofstream config(samba.file("smb.conf"));
    config << "[global]\nnetbios name = SAMBAHOST\ninterfaces = nbsim0\nbind interfaces only = yes\n";
    for (const char* folder : {"lock", "state", "cache", "pid", "private"}) {
        std::filesystem::create_directory(samba.path() / folder);
        config << (std::string(folder) == "private" ? "private dir" : std::string(folder) + " directory") << " = "
               << samba.file(folder) << "\n";
    }
    config << "log file = " << samba.file("log") << "\n";
    config.close();

    // The 16th byte of a name is shown as its suffix.
    const std::string status = output("nmblookup -s " + samba.file("smb.conf") + " -A 10.81.0.1");
    EXPECT_NE(status.find("u-Nodyra0700000 <31> -         B <ACTIVE>"), std::string::npos) << status;
    EXPECT_NE(status.find("VELDRAN_0900000 <33> -         B <ACTIVE>"), std::string::npos) << status;
    EXPECT_NE(status.find("MikroNodyraGrou <70> - <GROUP> B <ACTIVE>"), std::string::npos) << status;
}

}  // namespace
}  // namespace kvt::test
