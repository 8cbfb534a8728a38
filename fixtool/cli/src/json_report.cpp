#include "json_report.h"

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

namespace fixwell::cli {
namespace {

// Keys in the order written, so the document reads as documented.
using json = nlohmann::ordered_json;

// Local time as the log's time stamps: "2026-12-14T05:17:08.123".
std::string isoTime(const fixtool::LocalDateTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", time.year % 10000, time.month % 100,
                  time.day % 100, time.hour % 100, time.minute % 100, time.second % 100,
                  time.millisecond % 1000);
    return text;
}

// Empty texts are written as null: the run did not learn them.
json textOrNull(const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
}

json deviceEntry(const fixtool::DeviceReport& device) {
    json entry;
    entry["name"] = textOrNull(device.deviceName);
    // What the device calls itself; the asked-for text when it never answered.
    entry["network_name"] = device.answeredName.empty() ? device.networkName : device.answeredName;
    entry["requested"] = device.networkName;
    entry["address"] = textOrNull(device.address);
    entry["device_type"] = device.deviceType ? json(*device.deviceType) : json(nullptr);
    entry["firmware_version"] = textOrNull(device.firmwareVersion);
    entry["state_before"] = textOrNull(device.stateBefore);
    entry["actions"] = device.actions;
    entry["tries"] = device.tries;
    entry["outcome"] = textOrNull(device.outcome);
    if (device.failureCode != 0 || !device.failureText.empty()) {
        entry["failure"] = {{"code", device.failureCode}, {"text", device.failureText}};
    } else {
        entry["failure"] = nullptr;
    }
    entry["backup_file"] = textOrNull(device.backupFile);
    return entry;
}

// A firmware file of fix-files.
json fileEntry(const fixtool::DeviceReport& file) {
    json entry;
    entry["path"] = file.networkName;
    entry["state_before"] = textOrNull(file.stateBefore);
    entry["actions"] = file.actions;
    entry["outcome"] = textOrNull(file.outcome);
    entry["failure"] = file.outcome == "fail" ? json{{"code", file.failureCode}, {"text", file.failureText}}
                                              : json(nullptr);
    return entry;
}

}  // namespace

std::string jsonReport(const RunFrame& frame, const fixtool::RunReport& report) {
    json document;
    document["tool"] = "fixwell-cli";
    document["version"] = FIXWELL_CLI_VERSION;
    document["command"] = frame.command;
    document["start"] = isoTime(frame.start);
    document["end"] = isoTime(frame.end);
    document["log_file"] = textOrNull(report.logFile());
    document["exit_status"] = frame.exitStatus;
    const bool files = frame.command == "fix-files";
    json& entries = document[files ? "files" : "devices"] = json::array();
    for (const fixtool::DeviceReport& device : report.devices()) {
        entries.push_back(files ? fileEntry(device) : deviceEntry(device));
    }
    // Texts from devices may hold any bytes: invalid UTF-8 is replaced, never thrown.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool writeJsonReport(const std::string& path, const std::string& text) {
    if (path == "-") {
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

}  // namespace fixwell::cli
