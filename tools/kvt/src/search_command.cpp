// kvt search: the devices that answer a search broadcast, with the status
// each one reports.
#include <netvan20.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "background_call.h"
#include "commands.h"
#include "device_link.h"

namespace kvt::tool {
namespace {

// The entry buffer passed to the search holds this many answers.
constexpr int32_t kMaxDevices = 256;
constexpr uint32_t kStatusAttempts = 2;
constexpr uint32_t kStatusTimeoutMs = 1500;

// Record fields are little-endian, low byte first: the bytes 0x34 0x12 read as 0x1234.
uint16_t readU16(const uint8_t* record, size_t offset) {
    return static_cast<uint16_t>(record[offset] | record[offset + 1] << 8);
}

// Reads two little-endian halves, the low half first.
uint32_t readU32(const uint8_t* record, size_t offset) {
    return static_cast<uint32_t>(readU16(record, offset)) | static_cast<uint32_t>(readU16(record, offset + 2)) << 16;
}

// Builds the JSON for one answer. A GetStatus request (2 tries of 1500 ms) adds the address, type,
// version and connected PC. On a non-zero status only name, long name and status are kept, and the
// text output below then prints "no status".
nlohmann::json describe(uint32_t registration, const KLTCP_SEARCH_ENTRY& entry) {
    const std::string name = fieldText(entry.name);
    nlohmann::json device = {{"name", name}, {"long_name", fieldText(entry.longName)}};
    uint8_t record[KLTCP_STATUS_RECORD_SIZE] = {};
    KLTCP_RESOLVE_INFO info{};
    const int32_t status = KLTCP_GetStatus(registration, name.c_str(), record, kStatusAttempts, kStatusTimeoutMs, &info);
    device["status"] = status;
    if (status != 0) return device;
    // The buffer is one byte longer than the PC name field, which ends where the connected flag
    // starts, so the copied text always ends in a zero even when the device fills the field.
    char connectedPc[KLTCP_STATUS_CONNECTED_FLAG - KLTCP_STATUS_CONNECTED_PC + 1] = {};
    std::memcpy(connectedPc, record + KLTCP_STATUS_CONNECTED_PC, sizeof connectedPc - 1);
    device["address"] = fieldText(info.address);
    device["device_type"] = readU16(record, KLTCP_STATUS_DEVICE_TYPE);
    device["software_version"] = readU32(record, KLTCP_STATUS_SOFTWARE_VERSION);
    // The PC name is reported only when the connected flag is non-zero; otherwise the value is
    // null.
    device["connected_pc"] =
        readU16(record, KLTCP_STATUS_CONNECTED_FLAG) != 0 ? nlohmann::json(fieldText(connectedPc)) : nlohmann::json();
    return device;
}

}  // namespace

void addSearchCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands) {
    CLI::App* command = app.add_subcommand("search", "Search the local networks for devices (takes 5 to 17 s)");
    command->footer(
        "Lists every device that answers the search broadcast on the devices' port\n"
        "(--port): name, long name, address, device type, software version and the PC\n"
        "it is connected to. Exit status 0 also when no device answered.");
    // The lambda keeps a reference to options, so the GlobalOptions object must outlive the
    // command list.
    commands.push_back({command, [&options](Output& out) {
                            requireTcpIp(options, "search");
                            // The registration stays open through the loop below, because every
                            // status request uses its handle.
                            NetworkRegistration network(options);
                            std::vector<KLTCP_SEARCH_ENTRY> entries(kMaxDevices);
                            // The search runs through runInBackground with a label and a message
                            // for a stopped search. Its result is taken as the number of filled
                            // entries.
                            const int32_t found = runInBackground(
                                "searching",
                                [&] { return Ether_AdminFindAlluNodyraNames(entries.data(), kMaxDevices); },
                                "the search was stopped; no device was changed");
                            nlohmann::json devices = nlohmann::json::array();
                            for (int32_t i = 0; i < found; ++i) devices.push_back(describe(network.handle(), entries[i]));
                            out.document()["devices"] = devices;
                            out.text(std::to_string(found) + (found == 1 ? " device found" : " devices found"));
                            for (const auto& device : devices) {
                                std::string line = device["name"].get<std::string>();
                                // Pads the name to column 17 and the address to column 34. Longer
                                // values are not cut; they push the rest of the line to the right.
                                line.resize(std::max<size_t>(line.size(), 17), ' ');
                                line += device.value("address", std::string("-"));
                                line.resize(std::max<size_t>(line.size(), 34), ' ');
                                // device_type exists only when the status request succeeded, so
                                // its absence selects the status-code message.
                                if (device.contains("device_type"))
                                    line += "type " + std::to_string(device["device_type"].get<int>()) + "  build " +
                                            std::to_string(device["software_version"].get<uint32_t>()) + "  ";
                                else
                                    line += "no status: " + describeStatus(device["status"].get<int32_t>()) + "  ";
                                if (device.contains("connected_pc") && !device["connected_pc"].is_null())
                                    line += "in use by " + device["connected_pc"].get<std::string>() + "  ";
                                out.text(line + "\"" + device["long_name"].get<std::string>() + "\"");
                            }
                        }});
}

}  // namespace kvt::tool
