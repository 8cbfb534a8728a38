// The adapter table (valid entries, mirroring, selection) and the local name
// with its letter suffix.
#include <gtest/gtest.h>
#include <netvan20.h>

#include <memory>

#include "fixture.h"
#include "netbios/no_adapter_transport.h"

namespace {

using namespace nbtest;
using netvan::nb::NcbTransport;

// Reads the process-wide selected adapter with an atomic load, so each check sees what the last
// selectAdapter call stored.
std::uint8_t currentAdapter() { return netvan::processState().currentAdapter.load(); }

TEST(NetbiosAdapters, ValidEntriesAreMirroredIntoFreeLowEntriesAndSelected) {
    Script& s = reset();
    // Three adapters are enumerated. The script's default status sizes (512 and 1460) make each of
    // them usable.
    s.lanas = {1, 9, 12};
    NcbTransport transport(&entry);
    ASSERT_TRUE(transport.buildAdapters());
    struct Case {
        std::uint8_t adapter;
        std::int32_t result;
        std::uint8_t current;
    };
    // Entry 0 mirrors LANA 9, entry 2 LANA 12; 1, 9 and 12 are their own.
    const Case cases[] = {{1, 0, 1}, {0, 0, 9}, {2, 0, 12}, {12, 0, 12}, {3, 35, 3}, {200, 35, 3}, {7, 35, 7}};
    // The cases run in order and each one sees the selection left by the one before it. The
    // refused 3 and 7 still become the current adapter, while the refused 200 leaves the previous
    // 3 in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.adapter});
        EXPECT_EQ(transport.selectAdapter(c.adapter), c.result);
        EXPECT_EQ(currentAdapter(), c.current);
    }
}

TEST(NetbiosAdapters, AnAdapterWithUnusableSizesIsNotValid) {
    Script& s = reset();
    s.lanas = {0};
    // A session packet size of 65000 is reported for the only adapter, so the table ends up with
    // no valid entry and both selection and adding a name fail.
    s.maxDatagram = 512;
    s.maxSessionPacket = 65000;
    NcbTransport transport(&entry);
    EXPECT_FALSE(transport.buildAdapters());
    EXPECT_EQ(transport.selectAdapter(0), 35);
    EXPECT_EQ(transport.addName("PC"), ETHER_ERR_NOADAPTER);
}

TEST(NetbiosAdapters, NoAdapterAtAllLeavesEverySelectionInvalid) {
    // With no adapters scripted, enumeration reports a count of zero.
    reset();
    NcbTransport transport(&entry);
    EXPECT_FALSE(transport.buildAdapters());
    EXPECT_EQ(currentAdapter(), netvan::kNoAdapterSelected);
}

class NetbiosName : public ::testing::Test {
  protected:
    // Each name test starts from a single adapter, 0, that is built and selected, because adding a
    // name needs a current adapter.
    void SetUp() override {
        reset().lanas = {0};
        transport = std::make_unique<NcbTransport>(&entry);
        ASSERT_TRUE(transport->buildAdapters());
        ASSERT_EQ(transport->selectAdapter(0), 0);
    }
    std::unique_ptr<NcbTransport> transport;
};

// Gives the 16-byte NUL-padded form with the letter in byte 15. For example, suffixed("MESSPC",
// 'C') is "MESSPC", nine NULs, then 'C'.
std::string suffixed(const std::string& base, char letter) {
    std::string name = name16(base);
    name[15] = letter;
    return name;
}

TEST_F(NetbiosName, TakesTheFirstFreeLetterAndCallsFromIt) {
    // The scripted add-name answers duplicate for the A and B forms, so C is the first letter that
    // succeeds.
    script().takenNames = {suffixed("MESSPC", 'A'), suffixed("MESSPC", 'B')};
    ASSERT_EQ(transport->addName("MESSPC"), 0);
    ASSERT_EQ(script().added.size(), 1u);
    EXPECT_EQ(script().added[0], suffixed("MESSPC", 'C'));
    // Only the first 16 bytes of a long name count; byte 15 is the letter.
    script().added.clear();
    ASSERT_EQ(transport->addName("ABCDEFGHIJKLMNOPQRST"), 0);
    // The name is cut to "ABCDEFGHIJKLMNOP" and its last byte 'P' is overwritten with 'A', the
    // first free letter, because nothing else is taken.
    EXPECT_EQ(script().added.at(0), std::string("ABCDEFGHIJKLMNOA"));
}

TEST_F(NetbiosName, AllTwentySixLettersTakenGivesDuplicateName) {
    // With all 26 forms taken, every letter the transport tries is refused.
    for (char letter = 'A'; letter <= 'Z'; ++letter) script().takenNames.insert(suffixed("MESSPC", letter));
    EXPECT_EQ(transport->addName("MESSPC"), NRC_DUPNAME);
    EXPECT_TRUE(script().added.empty());
    // A null name gets its own code.
    EXPECT_EQ(transport->addName(nullptr), ETHER_ERR_NULLARG);
}

TEST_F(NetbiosName, AnAddNameThatComesBackPendingIsWaitedFor) {
    // The next synchronous command returns pending, and a helper thread writes the real result, so
    // addName has to wait on the NCB's return code.
    script().syncPendingOnce = true;
    EXPECT_EQ(transport->addName("MESSPC"), 0);
    // Joins the helper thread before the recorded names are read.
    settle();
    EXPECT_EQ(script().added.size(), 1u);
}

TEST(NetbiosWithoutAdapter, FlashAndTriggerExportsKeepTheirOwnResults) {
    // The adapter-less transport replaces the installed one for this test. The previous one is
    // kept so it can be restored.
    auto previous = netvan::replaceNetbios(std::make_unique<netvan::NoAdapterTransport>());
    netvan::processState().protocolSelector.store(0);
    std::uint16_t words[2] = {};
    // Without an adapter, each export returns its own fixed result rather than one shared
    // no-adapter code.
    EXPECT_EQ(Ether_SectorErase(1, 0x4000), ETHER_ERR_FLASH);
    EXPECT_EQ(Ether_FlashDetekt(1), 1);
    EXPECT_EQ(Ether_GetTriggerConfig(1, words, 0), 0);
    EXPECT_EQ(Ether_SetTriggerConfig(1, words, 0), 0);
    EXPECT_EQ(Ether_FlashRead(1, 0, words, 2), ETHER_NETBIOS_INVALID_ADAPTER);
    EXPECT_EQ(Ether_Init("PC"), ETHER_ERR_NOADAPTER);
    // Restores the earlier transport so later tests in the same process use it again.
    netvan::replaceNetbios(std::move(previous));
}

}  // namespace
