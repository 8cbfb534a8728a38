// kvt-devsim with NetBIOS devices as a program of its own, the way clients
// that reset their adapter meet the devices: ready once the names are
// registered, answering another program, releasing the names at its end.
#include <signal.h>

#include "kvt/devsim/netbios_mode.h"
#include "kvt/test/child_process.h"
#include "kvt/test/simulator_on_free_port.h"
#include "nb_client.h"

namespace kvt::test {
namespace {

class NbProgramTest : public NbDeviceTest {};

TEST_F(NbProgramTest, ServesTheNetbiosFleetToOtherProgramsUntilTheSignal) {
    ChildProcess program({KVT_BIN_DIR "/kvt-devsim", "--fleet", KVT_NETBIOS_FLEET, "--port",
                          std::to_string(randomHighPort())});
    ASSERT_TRUE(program.started());
    for (int device = 0; device < 3; ++device) {
        const std::string line = program.readLine();
        EXPECT_NE(line.find("(udp, tcp, netbios)"), std::string::npos) << line;
    }
    client = std::make_unique<NbClient>("NBSIM-OTHERPC");
    ASSERT_EQ(client->add(), NRC_GOODRET);

    const Received status = client->askDatagram("u-Nodyra08000002", {devsim::kStatusDatagram});
    ASSERT_EQ(status.code, NRC_GOODRET);
    EXPECT_EQ(u16At(status.bytes, 15), 4);  // in use by MEASURE-PC
    EXPECT_EQ(std::string(status.bytes.begin() + 23, status.bytes.begin() + 33), "MEASURE-PC");

    std::uint8_t lsn = 0;
    ASSERT_EQ(client->call("u-Nodyra07000001", 4, lsn), NRC_GOODRET);
    ASSERT_EQ(client->request(lsn, 9, devsim::kFlashVersionWord, 0, 1), NRC_GOODRET);
    EXPECT_EQ(client->receive(lsn).bytes, wordsAsBytes({18400}));

    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(client->receive(lsn).code, NRC_SCLOSED);  // the device hung up
    client->hangUp(lsn);
    EXPECT_EQ(program.wait(), 0);
    NbClient successor("u-Nodyra07000001");
    EXPECT_EQ(successor.add(), NRC_GOODRET);  // the name was released
}

}  // namespace
}  // namespace kvt::test
