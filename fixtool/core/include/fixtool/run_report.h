// RunReport: what one action did to each device (or firmware file), collected
// while it runs, for a machine-readable report (fixwell-cli --json). The log
// carries it (ToolLog::setRunReport); actions note into it when one is set and
// are unchanged otherwise. Single-threaded like the log.
#ifndef FIXTOOL_RUN_REPORT_H
#define FIXTOOL_RUN_REPORT_H

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fixtool {

struct DeviceReport {
    std::string networkName;  // as asked for (a file: its path)
    std::string answeredName;  // the network name in the device's status answer
    std::string deviceName;    // the long name up to its first blank, as the list shows it
    std::string address;  // dotted, where the device answered
    std::optional<std::uint16_t> deviceType;
    std::string firmwareVersion;  // the device's version text as read
    std::string stateBefore;      // as the State column shows it
    std::vector<std::string> actions;
    unsigned tries = 0;
    std::string outcome;  // "pass" or "fail" once a fix run ended; empty in a search
    // Of the last try: 0 when it passed; else the code and the logged text.
    std::int32_t failureCode = 0;
    std::string failureText;
    std::string backupFile;  // the flash backup written, if any
};

class RunReport {
  public:
    // The entry of `networkName`, appended when new; later notes without a
    // name go to it.
    DeviceReport& device(std::string_view networkName);
    // The entry notes go to; none before the first device.
    DeviceReport* current() noexcept { return current_; }
    // A new try of the current device: the failure of the try before is gone.
    void beginTry(std::string_view networkName);
    // A failure step as the log shows it ("Access to device failed: ", -3265).
    void noteFailure(std::string_view text, std::int32_t code);
    void noteAction(std::string_view action);
    // Drops the entries of devices not in `networkNames` (a fix of named devices).
    void keepOnly(const std::vector<std::string>& networkNames);
    const std::deque<DeviceReport>& devices() const noexcept { return devices_; }
    // The log file the run wrote to (empty when none was opened).
    void noteLogFile(std::string path) { logFile_ = std::move(path); }
    const std::string& logFile() const noexcept { return logFile_; }

  private:
    std::string logFile_;
    std::deque<DeviceReport> devices_;  // stable addresses for current_
    DeviceReport* current_ = nullptr;
};

}  // namespace fixtool

#endif
