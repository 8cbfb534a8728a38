// The NetBIOS flash (netbios_mode.h): read (9), write with acknowledge
// (0x0A), sector erase with acknowledge (0x0B) and detect (0x0C). Only the
// low 16 bits of an address count; parameter 2 is not looked at.
#include <algorithm>
#include <array>
#include <vector>

#include "../device_model/model_parts.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/memory_commands.h"
#include "kvt/devsim/netbios_mode.h"
#include "netbios_requests.h"
#include "netbios_flash.h"
#include "request_data.h"

namespace kvt::devsim::netbios {
namespace {

// Value of every flash word after an erase and at install; programming can only clear its bits.
constexpr uint16_t kErased = 0xFFFF;
// First words of the sectors, and the end of the flash.
constexpr std::array<uint32_t, 6> kSectorBounds = {0, 0x2000, 0x3000, 0x4000, 0x8000, 0x10000};

// Only the low 16 bits of the address count: 0x12345 lands on kFirmwareFlash + 0x2345, and a run
// past 0xFFFF wraps to the start of the flash.
uint32_t flash_word(uint32_t address) {
    return kFirmwareFlash + (address & 0xFFFF);
}

Next flash_read(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    // param3 is the word count, capped before the vector is sized from it.
    if (request.param3 > kMaxAnswerWords) return Next::close;
    std::vector<uint16_t> words(request.param3);
    for (size_t i = 0; i < words.size(); ++i) words[i] = device.memory().peek(flash_word(request.param1 + i));
    return reply_words(out, words);
}

Next flash_write(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    const auto words = data_words(request, request.param3);
    if (!words) return Next::close;
    // A refuse_write fault fails just one write, because the lambda given to flash_fault_acted
    // clears the knob; the words of that write are not programmed.
    if (device.faults().get().flash.refuse_write) {
        model::flash_fault_acted(device, [](FlashFaults& f) { f.refuse_write = false; });
        return reply_u16(out, kFlashWriteRefusedAck);
    }
    // Programming only clears bits: a word that was not erased keeps its zeros.
    bool written = true;
    for (size_t i = 0; i < words->size(); ++i) {
        const uint32_t at = flash_word(request.param1 + i);
        // AND with the stored word: stored 0x00FF and data 0x0F0F give 0x000F, which differs from
        // the data, so the answer is kFlashWriteRefusedAck, yet the cleared bits stay cleared.
        const uint16_t programmed = device.memory().peek(at) & (*words)[i];
        device.memory().poke(at, programmed);
        written = written && programmed == (*words)[i];
    }
    return reply_u16(out, written ? 0 : kFlashWriteRefusedAck);
}

Next sector_erase(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    // erase_stuck in the config fails every erase, while busy_forever fails only the next one,
    // since its knob is cleared as it acts.
    if (device.config().erase_stuck) return reply_u16(out, kFlashEraseFailedAck);
    if (device.faults().get().flash.busy_forever) {
        model::flash_fault_acted(device, [](FlashFaults& f) { f.busy_forever = false; });
        return reply_u16(out, kFlashEraseFailedAck);
    }
    // upper_bound finds the first bound above param1 and the sector starts at the bound before it:
    // param1 0x2800 gives 0x3000, so words 0x2000 to 0x2FFF are erased.
    const auto end = std::upper_bound(kSectorBounds.begin(), kSectorBounds.end(), uint32_t{request.param1});
    const std::vector<uint16_t> erased(*end - *(end - 1), kErased);
    device.memory().poke_block(kFirmwareFlash + *(end - 1), erased);
    return reply_u16(out, 0);
}

Next flash_detect(Device&, const NetbiosRequest&, NetbiosReply& out) {
    return reply_u16(out, kFlashPresent);
}

}  // namespace

void put_flash_long_name(Device& device, std::string_view name) {
    // The name goes into a zeroed field of 2 * kFlashLongNameWords bytes, cut off if longer, and
    // is then packed into words.
    std::array<uint8_t, 2 * kFlashLongNameWords> field{};
    std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
    std::array<uint16_t, kFlashLongNameWords> words{};
    memory::words_from_bytes(field, words);
    device.memory().poke_block(flash_word(kFlashLongNameWord), words);
}

void install_netbios_flash(Device& device) {
    // The whole flash (kSectorBounds.back() words) is erased first, so every word except the
    // version and the long name reads kErased.
    const std::vector<uint16_t> erased(kSectorBounds.back(), kErased);
    device.memory().poke_block(kFirmwareFlash, erased);
    device.memory().poke(flash_word(kFlashVersionWord), device.config().flash_version);
    put_flash_long_name(device, device.long_name());
}

void add_flash_requests(Dispatcher& dispatcher) {
    dispatcher.on_netbios(9, flash_read);
    dispatcher.on_netbios(0x0A, flash_write);
    dispatcher.on_netbios(0x0B, sector_erase);
    dispatcher.on_netbios(0x0C, flash_detect);
}

}  // namespace kvt::devsim::netbios
