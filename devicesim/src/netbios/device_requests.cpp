// Device requests of the NetBIOS sessions: the long name (8), the I2C command
// list (0x0D), the reboot (0x14), the firmware status words (0x15, 0x16),
// disk clusters (0x1A), the rack log-in (0x1C) and the network controls
// (0x1D, 0x20, 0x21).
#include <algorithm>
#include <string>
#include <vector>

#include "../memory_commands/cluster_chain.h"
#include "../memory_commands/device_answers.h"
#include "../memory_commands/i2c_bus.h"
#include "kvt/devsim/device.h"
#include "kvt/devsim/netbios_mode.h"
#include "netbios_flash.h"
#include "netbios_requests.h"
#include "request_data.h"

namespace kvt::devsim::netbios {
namespace {

constexpr size_t kLongNameField = 32;
constexpr size_t kRackNameField = 16;
// The most data of one disk cluster packet: 1468 bytes with its 6-byte header.
constexpr size_t kClusterPacketData = 1468 - 6;
constexpr uint32_t kMaxI2cListWords = 4096;

// Text up to the first NUL of a field.
std::string field_text(std::span<const uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

// The new long name in a 32-byte field (NUL-terminated unless it fills it);
// the answer is the name as the device keeps it.
Next change_long_name(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    if (request.data.size() < kLongNameField) return Next::close;
    const std::string name = field_text(request.data.first(kLongNameField));
    device.set_long_name(name);
    put_flash_long_name(device, name);
    std::vector<uint8_t> field(kLongNameField, 0);
    std::copy(name.begin(), name.end(), field.begin());
    return reply(out, field);
}

Next i2c_list(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    if (request.param3 > kMaxI2cListWords) return Next::close;
    const auto list = data_words(request, request.param3);
    if (!list) return Next::close;
    return reply_words(out, memory::run_i2c_list(device, *list));
}

Next reboot(Device& device, const NetbiosRequest&, NetbiosReply& out) {
    return reply_u16(out, memory::take_reboot_request(device));
}

Next set_firmware_status(Device& device, const NetbiosRequest& request, NetbiosReply&) {
    device.memory().poke(kFirmwareStatusWords, request.param1);
    device.memory().poke(kFirmwareStatusWords + 1, request.param2);
    return Next::serve;
}

Next get_firmware_status(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    return reply_u16(out, device.memory().peek(kFirmwareStatusWords + request.param3));
}

// Data: 0x0010, the first cluster, the number of clusters; one message per packet.
Next cluster_chain(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    const auto fields = data_words(request, 3);
    if (!fields) return Next::close;
    const bool sent = memory::send_cluster_chain(device, (*fields)[1], (*fields)[2], kClusterPacketData,
                                                 [&](std::span<const uint8_t> packet) { return out.send(packet); });
    return sent ? Next::serve : Next::close;
}

// The rack name in a 16-byte field, NUL- or blank-padded.
Next rack_log_in(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    if (request.data.size() < kRackNameField) return Next::close;
    std::string rack = field_text(request.data.first(kRackNameField));
    rack.erase(rack.find_last_not_of(' ') + 1);
    return reply_u16(out, memory::rack_log_in_answer(device, rack));
}

Next network_control(Device&, const NetbiosRequest&, NetbiosReply& out) {
    return reply_u16(out, 0);
}

}  // namespace

void add_device_requests(Dispatcher& dispatcher) {
    dispatcher.on_netbios(8, change_long_name);
    dispatcher.on_netbios(0x0D, i2c_list);
    dispatcher.on_netbios(0x14, reboot);
    dispatcher.on_netbios(0x15, set_firmware_status);
    dispatcher.on_netbios(0x16, get_firmware_status);
    dispatcher.on_netbios(0x1A, cluster_chain);
    dispatcher.on_netbios(0x1C, rack_log_in);
    for (const uint16_t code : {0x1D, 0x20, 0x21}) dispatcher.on_netbios(code, network_control);
}

}  // namespace kvt::devsim::netbios
