// Registering the local name over NetBIOS while another program of the host
// holds some of its letter variants.
#include <netvan20.h>

#include "netbios_fleet.h"

namespace {

using namespace nbtest;

std::vector<std::string> addCommands(char first, char last) {
    std::vector<std::string> commands;
    for (char letter = first; letter <= last; ++letter) commands.push_back(std::string("add ") + kLocalName + letter);
    return commands;
}

TEST_F(NetbiosTest, RegistrationTakesTheFirstLetterNobodyHolds) {
    Agent agent;
    ASSERT_TRUE(agent.start());
    for (const std::string& answer : agent.askAll(addCommands('A', 'B'))) ASSERT_EQ(answer.substr(0, 2), "0 ");
    std::uint32_t handle = 0;
    ASSERT_EQ(Ether_RegisterToNet(kLocalName, 0, 0, 0, nullptr, &handle), 0);
    registered = true;
    EXPECT_EQ(agent.ask(std::string("find ") + kLocalName + "C").substr(0, 3), "0 1");
    // Deleting it frees the name for others.
    EXPECT_EQ(Ether_UnRegisterFromNet(kLocalName, 0, 0, 0), 0);
    registered = false;
    EXPECT_EQ(agent.ask(std::string("add ") + kLocalName + "C").substr(0, 2), "0 ");
}

TEST_F(NetbiosTest, RegistrationWithAllTwentySixLettersTakenGivesDuplicateName) {
    Agent agent;
    ASSERT_TRUE(agent.start());
    for (const std::string& answer : agent.askAll(addCommands('A', 'Z'))) ASSERT_EQ(answer.substr(0, 2), "0 ");
    std::uint32_t handle = 0;
    EXPECT_EQ(Ether_RegisterToNet(kLocalName, 0, 0, 0, nullptr, &handle), 13);
}

TEST_F(NetbiosTest, AdapterSelectionRefusesAnAdapterThatDoesNotExist) {
    std::uint32_t handle = 0;
    EXPECT_EQ(Ether_RegisterToNet(kLocalName, 0, 0, 9, nullptr, &handle), 35);
    EXPECT_EQ(Ether_Init(nullptr), ETHER_ERR_NULLARG);
}

}  // namespace
