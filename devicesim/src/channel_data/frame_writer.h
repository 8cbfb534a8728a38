// Writes the channel data frames of a simulated device: channel blocks whose
// samples count on per channel, the pseudo channels with plausible values,
// event lists, process variables, the synchronisation and refusal markers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kvt::devsim::channel_data {

inline constexpr uint16_t kEndTag = 0xFFFF;
inline constexpr uint16_t kSyncTag = 65531;
inline constexpr uint16_t kRefusalTag = 65534;
inline constexpr uint16_t kEventTag = 65530;
inline constexpr uint16_t kProcessVarTag = 65529;
inline constexpr uint16_t kUnknownTag = 0x1234;
inline constexpr uint16_t kFinishedFlag = 0x0004;
inline constexpr uint16_t kTrailerFlag = 0x0020;

bool is_data_channel(uint16_t channel);
bool is_pseudo_channel(uint16_t channel);

class FrameWriter {
public:
    std::vector<uint8_t>& bytes() { return bytes_; }
    void begin() { bytes_.clear(); }
    // A channel block of `samples` samples that continue the channel's counter.
    void channel(uint16_t channel, uint32_t samples, uint16_t flags);
    // The pseudo channel's block with values that follow the frame number.
    void pseudo(uint16_t channel, uint64_t frame);
    void events(uint64_t frame);
    void process_variables(uint32_t reference, uint64_t frame);
    void tag(uint16_t tag) { u16(tag); }
    void end() { u16(kEndTag); }

private:
    void u16(uint32_t v) {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void fill(size_t n, uint8_t value) { bytes_.insert(bytes_.end(), n, value); }

    std::vector<uint8_t> bytes_;
    std::map<uint16_t, uint16_t> counters_;   // next sample of each channel
    std::map<uint16_t, uint64_t> positions_;  // samples sent of each channel
};

}  // namespace kvt::devsim::channel_data
