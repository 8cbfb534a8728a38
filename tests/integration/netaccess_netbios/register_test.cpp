// Registering the local name over NetBIOS while another program of the host
// holds some of its letter variants.
#include <netvan20.h>

#include "kvt/test/samba_lookup.h"
#include "netbios_fleet.h"

namespace {

using namespace nbtest;

// The agent takes the local name with the letters `first` to `last`.
void holdLetters(Agent& agent, char first, char last) {
    ASSERT_TRUE(agent.start());
    std::vector<std::string> commands;
    for (char letter = first; letter <= last; ++letter) commands.push_back(std::string("add ") + kLocalName + letter);
    for (const std::string& answer : agent.askAll(commands)) ASSERT_EQ(answer.substr(0, 2), "0 ");
}

TEST_F(NetbiosTest, RegistrationTakesTheFirstLetterNobodyHolds) {
    Agent agent;
    ASSERT_NO_FATAL_FAILURE(holdLetters(agent, 'A', 'B'));
    std::uint32_t handle = 0;
    ASSERT_EQ(Ether_RegisterToNet(kLocalName, 0, 0, 0, nullptr, &handle), 0);
    registered = true;
    EXPECT_EQ(agent.ask(std::string("find ") + kLocalName + "C").substr(0, 3), "0 1");
    // Deleting it frees the name for others.
    EXPECT_EQ(Ether_UnRegisterFromNet(kLocalName, 0, 0, 0), 0);
    registered = false;
    EXPECT_EQ(agent.ask(std::string("add ") + kLocalName + "C").substr(0, 2), "0 ");
}

// Samba's nmblookup, an independent implementation, sees the registered name
// in the host's node status (byte 15 shown as its suffix, 'C' = 0x43).
TEST_F(NetbiosTest, SambaSeesTheRegisteredNameWithItsLetter) {
    if (!kvt::test::sambaAvailable()) GTEST_SKIP() << "nmblookup missing";
    Agent agent;
    ASSERT_NO_FATAL_FAILURE(holdLetters(agent, 'A', 'B'));
    std::uint32_t handle = 0;
    ASSERT_EQ(Ether_RegisterToNet(kLocalName, 0, 0, 0, nullptr, &handle), 0);
    registered = true;
    const std::string status = kvt::test::sambaNodeStatus("nb0", "10.77.0.1");
    EXPECT_NE(status.find(std::string(kLocalName) + " <43> -         B <ACTIVE>"), std::string::npos) << status;
}

TEST_F(NetbiosTest, RegistrationWithAllTwentySixLettersTakenGivesDuplicateName) {
    Agent agent;
    ASSERT_NO_FATAL_FAILURE(holdLetters(agent, 'A', 'Z'));
    std::uint32_t handle = 0;
    EXPECT_EQ(Ether_RegisterToNet(kLocalName, 0, 0, 0, nullptr, &handle), 13);
}

TEST_F(NetbiosTest, AdapterSelectionRefusesAnAdapterThatDoesNotExist) {
    std::uint32_t handle = 0;
    EXPECT_EQ(Ether_RegisterToNet(kLocalName, 0, 0, 9, nullptr, &handle), 35);
    EXPECT_EQ(Ether_Init(nullptr), ETHER_ERR_NULLARG);
}

}  // namespace
