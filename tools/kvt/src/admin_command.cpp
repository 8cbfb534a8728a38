// kvt admin NAME get | set KEY=VALUE...: the device's LAN settings and long
// name, administered by datagrams (so a device with a wrong address is still
// reached).
#include <netvan20.h>

#include <cstring>
#include <memory>

#include "commands.h"
#include "device_link.h"

namespace kvt::tool {
namespace {

// Filled by CLI11 through the shared pointer created in addAdminCommand; action is limited there
// to "get" or "set".
struct AdminArguments {
    std::string name;
    std::string action;
    std::vector<std::string> settings;
};

// The settings that `set` takes, and where each lives in the record.
struct TextSetting {
    const char* key;
    // Returns the start of the char array for this setting inside the given record.
    char* (*field)(KLTCP_ADMIN_DATA&);
    // The whole array size, including room for the terminating NUL.
    size_t size;
};

// The lambda captures nothing, so it converts to the plain function pointer that `field` expects.
#define KVT_FIELD(key, member) \
    TextSetting { key, [](KLTCP_ADMIN_DATA& d) { return d.member; }, sizeof(KLTCP_ADMIN_DATA::member) }

// Searched in order by apply. The printed order comes from the JSON object, whose keys
// nlohmann::json keeps sorted.
const TextSetting kTextSettings[] = {
    KVT_FIELD("ip", ipAddress),     KVT_FIELD("mask", subnetMask), KVT_FIELD("broadcast", broadcastAddress),
    KVT_FIELD("gateway", gateway),  KVT_FIELD("dns", dnsServer),   KVT_FIELD("domain", domain),
    KVT_FIELD("long-name", longName),
};

#undef KVT_FIELD

// The caller's buffers of the two script pointers (used only for PPP links).
struct AdminRecord {
    // The script pointers point into this object's own buffers, so a copied record still points
    // into its source; administer repoints them after `record = reread`.
    AdminRecord() {
        data.lan = 1;
        data.dialScript = dialScript;
        data.hangUpScript = hangUpScript;
    }
    KLTCP_ADMIN_DATA data{};
    char dialScript[KLTCP_SCRIPT_BUFFER_SIZE] = {};
    char hangUpScript[KLTCP_SCRIPT_BUFFER_SIZE] = {};
};

// strnlen stops at the field size, so a field the device filled without a NUL is still read only
// within bounds.
nlohmann::json settingsOf(KLTCP_ADMIN_DATA& data) {
    nlohmann::json settings;
    for (const TextSetting& setting : kTextSettings) {
        const char* field = setting.field(data);
        settings[setting.key] = std::string(field, strnlen(field, setting.size));
    }
    settings["dhcp"] = data.dhcp != 0;
    return settings;
}

// Splits at the first '=', so "domain=a=b" sets "a=b". An empty value clears the field. A value
// must be shorter than the field: for a 16-byte field at most 15 characters, and 16 throws Failure
// with KLTCP_ERR_TOOLONG rather than a usage error. The memset leaves the rest of the field
// zeroed, so the text is always NUL-terminated.
void apply(KLTCP_ADMIN_DATA& data, const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) throw UsageError("'" + assignment + "' is not KEY=VALUE");
    const std::string key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    if (key == "dhcp") {
        if (value != "0" && value != "1") throw UsageError("dhcp takes 0 or 1, not '" + value + "'");
        data.dhcp = value == "1" ? 1 : 0;
        return;
    }
    for (const TextSetting& setting : kTextSettings) {
        if (key != setting.key) continue;
        if (value.size() >= setting.size)
            throw Failure(key + " takes at most " + std::to_string(setting.size - 1) + " characters",
                          KLTCP_ERR_TOOLONG);
        char* field = setting.field(data);
        std::memset(field, 0, setting.size);
        std::memcpy(field, value.data(), value.size());
        return;
    }
    throw UsageError("unknown setting '" + key + "'");
}

void administer(const GlobalOptions& options, const AdminArguments& arguments, Output& out) {
    requireTcpIp(options, "admin");
    if (arguments.action == "get" && !arguments.settings.empty()) throw UsageError("get takes no settings");
    if (arguments.action == "set" && arguments.settings.empty()) throw UsageError("set needs at least one KEY=VALUE");
    AdminRecord record;
    // Applied to a blank record first, so a bad KEY=VALUE ends the command before any network
    // registration or datagram.
    for (const std::string& assignment : arguments.settings) apply(record.data, assignment);  // checked first
    NetworkRegistration network(options);
    // The current settings are read first, so every key not given keeps the device's value when
    // the record is written back.
    check(Ether_GetAdminData(network.handle(), arguments.name.c_str(), &record.data),
          "the settings of " + arguments.name + " could not be read");
    if (arguments.action == "set") {
        for (const std::string& assignment : arguments.settings) apply(record.data, assignment);
        check(Ether_SetAdminData(network.handle(), arguments.name.c_str(), &record.data),
              "the settings of " + arguments.name + " were not changed");
        // A fresh record, so what is printed is what the device reports after the write, not what
        // was sent.
        AdminRecord reread;
        check(Ether_GetAdminData(network.handle(), arguments.name.c_str(), &reread.data),
              "the settings of " + arguments.name + " were written but could not be read back");
        record = reread;
        record.data.dialScript = record.dialScript;
        record.data.hangUpScript = record.hangUpScript;
    }
    const nlohmann::json settings = settingsOf(record.data);
    out.document()["device"] = arguments.name;
    out.document()["settings"] = settings;
    // Pads each key to 12 columns ("ip" gets 10 blanks); the longest key, "broadcast" or
    // "long-name", has 9 characters. dhcp prints as 1 or 0.
    for (const auto& [key, value] : settings.items())
        out.text(key + std::string(12 - key.size(), ' ') + (value.is_boolean() ? (value.get<bool>() ? "1" : "0")
                                                                               : value.get<std::string>()));
}

}  // namespace

void addAdminCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands) {
    auto arguments = std::make_shared<AdminArguments>();
    CLI::App* command = app.add_subcommand("admin", "Show or change a device's network settings");
    command->add_option("NAME", arguments->name, "Device name")->required();
    command->add_option("ACTION", arguments->action, "get or set")->required()->check(CLI::IsMember({"get", "set"}));
    command->add_option("SETTINGS", arguments->settings, "For set: KEY=VALUE ...");
    command->footer(
        "Keys: ip, mask, broadcast, gateway, dns (dotted addresses), domain, long-name,\n"
        "dhcp (0 or 1). set reads the settings, changes the keys given, writes them\n"
        "(the address and mask are checked first) and prints what the device then\n"
        "reports. Devices are reached by name through a broadcast, without a session.");
    // `options` is captured by reference and must outlive the command list; the shared pointer
    // keeps the fields that CLI11 writes into alive inside the action.
    commands.push_back({command, [&options, arguments](Output& out) { administer(options, *arguments, out); }});
}

}  // namespace kvt::tool
