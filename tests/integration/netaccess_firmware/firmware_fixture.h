// Simulated devices on a free port, the network access library registered to
// them (protocol 1) and a session to Fw1.
#pragma once

#include <gtest/gtest.h>
#include <netvan20.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvt/devsim/device.h"
#include "kvt/devsim/simulator.h"
#include "kvt/test/temp_folder.h"

namespace netvan::test {

// Fw1 (127.0.0.5) reports run state 0; Back1 (127.0.0.6) already reports the
// restarted run state 0x5A5A.
class FirmwareTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    kvt::devsim::Device& device(const char* name = "Fw1") { return *simulator->device(name); }
    // Opens a session (kept for the end of the test) and clears the device's request log.
    std::int32_t open(const char* name);
    // The requests of `command` in the device's log, oldest first.
    std::vector<std::vector<std::uint8_t>> requestsOf(std::uint16_t command, const char* name = "Fw1");
    void setKnobs(const kvt::devsim::FaultKnobs& knobs, const char* name = "Fw1") {
        device(name).faults().set(knobs);
    }
    kvt::devsim::FaultKnobs knobs(const char* name = "Fw1") { return device(name).faults().get(); }
    // Forgets a session the call under test closed itself.
    void forget(std::int32_t session);

    std::unique_ptr<kvt::devsim::Simulator> simulator;
    std::uint32_t registration = 0xFFFFFFFFu;
    std::int32_t session = -1;  // to Fw1
    std::vector<std::int32_t> sessions;
    kvt::test::TempFolder folder{"netvan-fw"};
};

// Little-endian 16-bit words from request bytes, from `offset` on.
std::vector<std::uint16_t> wordsFrom(const std::vector<std::uint8_t>& bytes, std::size_t offset);

}  // namespace netvan::test
