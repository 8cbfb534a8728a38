// Starting one tunnel process and waiting for its address report. The
// services (process start and end, report reading, clock) are parameters so
// that tests can run the wait on a short limit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tunnel/remote_access_settings.h"

namespace netvan {

struct TunnelServices {
    // Starts the program: 0 and the process id, or a negative errno.
    std::function<int(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const std::string& input, std::int64_t& process)>
        start;
    // Ends the process and reaps it.
    std::function<void(std::int64_t process)> end;
    // The report's first bytes (at most kReportReadLimit) when the file could
    // be opened; the file is deleted after reading. Nothing while it is missing.
    std::function<std::optional<std::string>(const std::string& path)> takeReport;
    std::function<std::uint32_t()> tick;
    std::function<void(std::uint32_t milliseconds)> sleep;
    std::uint32_t reportWaitMs = 30000;
    std::uint32_t pollMs = 100;
};

// The platform's services with the waits above.
TunnelServices platformTunnelServices();

struct TunnelStart {
    std::int32_t result = 0;           // 0, -5 or -103
    std::int64_t process = -1;         // the running tunnel on success
    std::string address;               // its reported local address on success
};

// Starts the command with "-r" and the report folder (ending in "/") added,
// in the program's own folder, and waits for the report. Any failure ends the
// process, so nothing is left running: -5 when it cannot start or its report
// is too long or not a canonical dotted address, -103 when no report came in
// time. An empty program path cannot start (-5).
TunnelStart startTunnelProcess(const TunnelCommand& command, const std::string& reportFolder,
                               const TunnelServices& services);

// The resolver text of a device reached at `address`.
std::string tunnelResolverText(const std::string& deviceName, const std::string& address);

}  // namespace netvan
