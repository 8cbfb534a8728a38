// The global profile from the library's own file reaches the device link
// once per process: a transfer time-out of 100 ms is raised to 500 ms, and a
// later call with another key changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "frame/process_state.h"
#include "kvt/test/temp_folder.h"
#include "session_fixture.h"

namespace netvan::test {
namespace {

TEST_F(SessionTest, TheProfilesTransferTimeOutIsClampedAndReadOnce) {
    kvt::test::TempFolder folder("netvan-profile");
    ASSERT_FALSE(folder.path().empty());
    std::ofstream(folder.file("netvan20.ini")) << "[EtherNet]\nEtherTransferTimeout=100\n";
    ASSERT_EQ(setenv("NETVAN20_PROFILE_DIR", folder.path().c_str(), 1), 0);
    EXPECT_EQ(Ether_ReadGlobalProfile(nullptr), 0);
    std::ofstream(folder.file("netvan20.ini")) << "[EtherNet]\nEtherTransferTimeout=9000\n";
    EXPECT_EQ(Ether_ReadGlobalProfile(""), 0);
    EXPECT_EQ(Ether_ReadGlobalProfile("Other Company"), 0);
    unsetenv("NETVAN20_PROFILE_DIR");
    EXPECT_EQ(processState().transferTimeoutMs.load(), 500u);

    // The device link waits 500 ms for an answer that comes after 3 s.
    const std::int32_t session = Ether_Open("Dev1");
    ASSERT_GT(session, 0);
    keep(session);
    kvt::devsim::FaultKnobs knobs;
    knobs.answer_delay_ms = 3000;
    device("Dev1").faults().set(knobs);
    std::uint16_t value = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ether_ReadValue(session, 0x10, &value), KLTCP_ERR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    KLTCP_SetCooperationMode(0, 20, 5, 0, KLTCP_DEFAULT_RESPONSE_TIMEOUT_MS);
}

}  // namespace
}  // namespace netvan::test
