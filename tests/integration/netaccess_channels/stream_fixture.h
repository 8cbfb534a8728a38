// Channel data engines against simulated devices over real sockets: a plain
// and an attaching device, each streaming on its data connection, and a
// session to each through libkltcp20. Runs only inside scripts/isolated.sh.
#pragma once

#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "channel_data/channel_data_engine.h"
#include "kvt/devsim/channel_data.h"
#include "kvt/devsim/simulator.h"

namespace netvan::test {

inline constexpr const char* kPlainAddress = "127.0.0.71";
inline constexpr const char* kAttachAddress = "127.0.0.72";
// A device whose fleet entry sets its stream: polled, two channels, blocks of
// 7 samples with flag 0x0400.
inline constexpr const char* kFleetStreamAddress = "127.0.0.74";

// Checks that every channel's samples count on by one (16-bit), from 0.
class CounterCheck {
public:
    // False at the first sample that is not the next of its channel.
    bool take(uint16_t channel, uint32_t count, const void* samples);
    uint64_t samples(uint16_t channel) const;
    std::string failure;

private:
    std::map<uint16_t, uint16_t> next_;
    std::map<uint16_t, uint64_t> seen_;
};

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    kvt::devsim::Device& device(const char* address);
    // Sets the session answers' mode (1 pushed, 0 polled) of a device.
    void set_mode(const char* address, uint32_t mode);
    // A session to the device and its engine; the result of the open in *result.
    std::unique_ptr<ChannelDataEngine> open_engine(const char* address, int32_t* result = nullptr);
    static std::vector<uint8_t> channel_list(const std::vector<uint16_t>& channels, uint32_t interval_ms = 0);
    // Takes every table handed out into `check` until `samples` samples of
    // `channel` were seen, with `stall` called before each retrieval; false
    // (with the reason) on an error or after 60 s.
    bool retrieve_all(ChannelDataEngine& engine, CounterCheck& check, uint16_t channel, uint64_t samples,
                      const std::function<void(uint64_t retrievals)>& stall = {});

    std::unique_ptr<kvt::devsim::Simulator> simulator;
    std::shared_ptr<kvt::devsim::ChannelStreams> streams;
    uint32_t registration = 0;
    std::vector<uint32_t> sessions;
    bool registered = false;
};

}  // namespace netvan::test
