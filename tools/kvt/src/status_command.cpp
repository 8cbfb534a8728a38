// kvt status NAME: the status record of one device, its address and how it
// was found, and its description (long name, family, year, serial number).
#include <netvan20.h>

#include <memory>

#include "commands.h"
#include "device_link.h"
#include "numbers.h"

namespace kvt::tool {
namespace {

constexpr uint32_t kReachTimeoutMs = 4500;  // 3 tries of 1500 ms

// Maps the resolver's source code to the words shown after the address. A source not listed prints
// as "unknown".
const char* resolvedHow(uint32_t source) {
    switch (source) {
        case KLTCP_RESOLVED_ADDRESS_TEXT: return "address given";
        case KLTCP_RESOLVED_LAST_KNOWN: return "last known address";
        case KLTCP_RESOLVED_ALIAS_ADDRESS: return "alias address";
        case KLTCP_RESOLVED_ALIAS_HOST: return "alias host name";
        case KLTCP_RESOLVED_NAME_HOST: return "host name";
        case KLTCP_RESOLVED_ADMIN_BROADCAST: return "status broadcast";
        default: return "unknown";
    }
}

// Fills the JSON document first, then prints the text from it and from the record, so both modes
// show the same values. The address and description steps run only over TCP/IP.
void showStatus(const GlobalOptions& options, const std::string& name, Output& out) {
    NetworkRegistration network(options);
    nlohmann::json& doc = out.document();
    doc["name"] = name;
    // Reachability is checked only without NetBIOS. A failure throws and ends the command with
    // exit status 1 before any status is read.
    if (!network.netbios()) {
        KLTCP_RESOLVE_INFO info{};
        check(Ether_IsDeviceReachable(network.handle(), name.c_str(), kReachTimeoutMs, &info, 1, 0),
              name + " does not answer");
        doc["address"] = fieldText(info.address);
        doc["found_by"] = resolvedHow(info.source);
    }
    ETHER_STATUS_RECORD record{};
    const int32_t status = Ether_GetStatus(name.c_str(), &record);
    // Thrown directly rather than through check, so any non-zero result counts as a failure,
    // including positive ones.
    if (status != 0) throw Failure("the status of " + name + " could not be read", status);
    // The records are packed: their numbers are copied out (+), never bound to a reference.
    const bool connected = record.connected != 0;
    doc["device_type"] = +record.deviceType;
    doc["software_version"] = +record.softwareVersion;
    // The value is null in JSON and "none" in text when the connected flag is 0.
    doc["connected_pc"] = connected ? nlohmann::json(fieldText(record.connectedPc)) : nlohmann::json();
    doc["run_state"] = +record.runState;
    doc["port"] = +record.port;
    if (!network.netbios()) {
        DEVICE_DESCRIPTION description{};
        const int32_t described =
            Ether_GetDeviceDescription(static_cast<int32_t>(network.handle()), name.c_str(), &description);
        // A failed description is not fatal: its code is kept under description_status, and the
        // family and serial lines are left out.
        if (described == 0) {
            doc["long_name"] = fieldText(description.longName);
            doc["family"] = fieldText(description.familyText);
            doc["year"] = +description.year;
            doc["serial_number"] = +description.serialNumber;
        } else {
            doc["description_status"] = described;
        }
    }
    out.text("Device:           " + name);
    // The address is present only in TCP/IP mode, which also set found_by.
    if (doc.contains("address"))
        out.text("Address:          " + doc["address"].get<std::string>() + " (" + doc["found_by"].get<std::string>() + ")");
    if (doc.contains("long_name")) out.text("Long name:        " + doc["long_name"].get<std::string>());
    out.text("Device type:      " + std::to_string(record.deviceType));
    if (doc.contains("family")) {
        out.text("Family:           " + doc["family"].get<std::string>());
        out.text("Year, serial:     " + std::to_string(doc["year"].get<int>()) + ", " +
                 std::to_string(doc["serial_number"].get<uint32_t>()));
    }
    out.text("Software version: " + std::to_string(record.softwareVersion));
    out.text("Connected PC:     " + (connected ? fieldText(record.connectedPc) : std::string("none")));
    out.text("Run state:        " + hex(record.runState, 4));
    out.text("Command port:     " + std::to_string(record.port));
}

}  // namespace

void addStatusCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands) {
    CLI::App* command = app.add_subcommand("status", "Show the status of one device");
    // The string is held in a shared_ptr because CLI11 writes the parsed argument into it after
    // this function returns. The action lambda reads it later through its own copy of the pointer.
    auto name = std::make_shared<std::string>();
    command->add_option("NAME", *name, "Device name or dotted IP address")->required();
    command->footer("Exit status 1 when the device does not answer.");
    commands.push_back({command, [&options, name](Output& out) { showStatus(options, *name, out); }});
}

}  // namespace kvt::tool
