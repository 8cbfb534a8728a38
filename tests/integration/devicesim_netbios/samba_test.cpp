// An independent NetBIOS implementation looks at the simulated devices:
// Samba's nmblookup asks this host's node status and finds every device name
// and the device group. Skips when nmblookup is not installed.
#include "kvt/test/samba_lookup.h"
#include "nb_client.h"

namespace kvt::test {
namespace {

class NbSambaTest : public NbDeviceTest {};

TEST_F(NbSambaTest, NodeStatusListsTheDeviceNamesAndTheGroup) {
    if (!sambaAvailable()) GTEST_SKIP() << "nmblookup missing";
    start(nbDevice("u-Nodyra07000001", 2) + nbDevice("VELDRAN_09000003", 3));
    // The 16th byte of a name is shown as its suffix.
    const std::string status = sambaNodeStatus("nbsim0", "10.81.0.1");
    EXPECT_NE(status.find("u-Nodyra0700000 <31> -         B <ACTIVE>"), std::string::npos) << status;
    EXPECT_NE(status.find("VELDRAN_0900000 <33> -         B <ACTIVE>"), std::string::npos) << status;
    EXPECT_NE(status.find("MikroNodyraGrou <70> - <GROUP> B <ACTIVE>"), std::string::npos) << status;
}

}  // namespace
}  // namespace kvt::test
