/*
 * Fills the fixed-size status and administrative records from a device's settings and live state;
 * every byte not written stays zero, and each text field is cut to fit with a closing zero byte.
 */
#include "device_records.h"

#include <cstring>

#include "../admin_datagrams/device_files.h"

namespace kvt::devsim::discovery {
namespace {

constexpr size_t kFamilyFieldSize = 36;
constexpr size_t kLongNameFieldSize = 33;

}  // namespace

const std::string& announced_name(const Device& device) {
    const DeviceConfig& config = device.config();
    // An empty announce name falls back to the configured device name.
    return config.announce_name.empty() ? config.name : config.announce_name;
}

std::array<uint8_t, kStatusRecordSize> status_record(const Device& device) {
    const DeviceConfig& config = device.config();
    std::array<uint8_t, kStatusRecordSize> record{};
    put_text(record, 0, kNameFieldSize, announced_name(device));
    put_text(record, 17, kNameFieldSize, config.connected_pc);
    // The flag is 1 whenever a connected PC name is set, else 0.
    put_u16(record, 34, config.connected_pc.empty() ? 0 : 1);
    put_u32(record, 38, config.build);
    put_u16(record, 48, config.type);
    put_u16(record, 52, config.year);
    put_u32(record, 54, config.serial);
    put_text(record, 58, kFamilyFieldSize, config.family);
    // After the family text is written, its first byte is overwritten with 0xFF; the remaining
    // text bytes stay.
    if (config.family_erased) record[58] = 0xFF;
    put_u32(record, 44, config.status_word32);
    put_u16(record, 50, config.status_word16);
    // The restart state turns the configured run state into the one reported.
    put_u16(record, 96, device.restart().run_state(config.run_state));
    put_u16(record, 98, device.port());  // where it takes the connections that ask for the port
    put_u16(record, 102, config.attach ? 1 : 0);
    // Without this setting the long name field stays all zero.
    if (config.status_long_name) put_text(record, 104, kLongNameFieldSize, device.long_name());
    return record;
}

std::array<uint8_t, kAdminRecordSize> admin_record(const Device& device) {
    std::array<uint8_t, kAdminRecordSize> record{};
    put_text(record, 0, kNameFieldSize, announced_name(device));
    const uint32_t address = admin::configured_address_net(device);  // as its settings give it
    // Copied as raw bytes, so the address keeps its byte order in memory, unlike put_u32, which
    // always writes little-endian.
    std::memcpy(record.data() + 17, &address, sizeof address);
    record[21] = device.config().parameter_exchange ? 1 : 0;
    return record;
}

}  // namespace kvt::devsim::discovery
