/*
 * Starts a tunnel program with the report option appended, polls for the address report file it
 * writes, and turns that report into the device's address. Every platform step goes through a
 * TunnelServices value. Its platform version wraps process start and end, a report read that
 * deletes the file, and the tick clock. Once the process has started, every failure goes through
 * failed, so the process is ended before the result is returned.
 */
#include "tunnel/tunnel_start.h"

#include <kvt/platform.h>
#include <kvt/posix_net.h>
#include <kvt/process.h>

#include <vector>

#include "netvan20_codes.h"
#include "tunnel/address_report.h"

namespace netvan {

namespace {

// A tunnel program that ignores the request to end is killed after this.
constexpr std::uint32_t kEndGraceMs = 1000;

int platformStart(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                  const std::string& input, std::int64_t& process) {
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow from arguments, which must stay alive until the start call returns; the
    // null entry ends the argv array.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    int pid = -1;
    const int started =
        kvt_process_start(program.c_str(), argv.data(), folder.c_str(), input.empty() ? nullptr : input.c_str(), &pid);
    // The process id is stored only on success, so a failed start leaves the caller's -1 in place.
    if (started == 0) process = pid;
    return started;
}

std::optional<std::string> platformTakeReport(const std::string& path) {
    const int fd = kvt_file_open_read(path.c_str());
    if (fd < 0) return std::nullopt;
    // The buffer holds at most kReportReadLimit bytes, and startTunnelProcess refuses a report
    // that fills it as too long.
    std::string text(kReportReadLimit, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const long read = kvt_file_read_at(fd, text.data() + got, text.size() - got, got);
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    kvt_file_close(fd);
    // The report file is deleted after each read, whether or not the text was complete.
    kvt_file_delete(path.c_str());
    text.resize(got);
    return text;
}

// The program's folder, where it runs: the path up to its last "/" (a path
// without one is used whole).
std::string workingFolder(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    // The folder keeps its trailing slash: "/opt/kvt/tunnel" gives "/opt/kvt/".
    return slash == std::string::npos ? program : program.substr(0, slash + 1);
}

TunnelStart failed(const TunnelServices& services, std::int64_t process, std::int32_t result) {
    services.end(process);
    return TunnelStart{result, -1, {}};
}

}  // namespace

TunnelServices platformTunnelServices() {
    TunnelServices services;
    services.start = platformStart;
    services.end = [](std::int64_t process) { kvt_process_end(static_cast<int>(process), kEndGraceMs); };
    services.takeReport = platformTakeReport;
    services.tick = [] { return GetTickCount(); };
    services.sleep = [](std::uint32_t milliseconds) { Sleep(milliseconds); };
    return services;
}

TunnelStart startTunnelProcess(const TunnelCommand& command, const std::string& reportFolder,
                               const TunnelServices& services) {
    if (command.empty() || command.arguments.front().empty()) return TunnelStart{ETHER_ERR_NOSTART, -1, {}};
    std::vector<std::string> arguments = command.arguments;
    arguments.emplace_back("-r");
    arguments.push_back(reportFolder + "/");
    const std::string& program = command.arguments.front();
    std::int64_t process = -1;
    if (services.start(program, arguments, workingFolder(program), command.input, process) != 0)
        return TunnelStart{ETHER_ERR_NOSTART, -1, {}};
    // The report file name depends on the process id, so it can be built only after the start.
    const std::string reportPath = reportFolder + "/" + reportFileName(process);
    const std::uint32_t started = services.tick();
    std::optional<std::string> report;
    for (;;) {
        report = services.takeReport(reportPath);
        if (report) break;
        services.sleep(services.pollMs);
        // Unsigned subtraction keeps the elapsed time correct across a wrap of the 32-bit tick
        // counter. With pollMs 100 and reportWaitMs 30000, the file is tried about 300 times.
        if (services.tick() - started >= services.reportWaitMs) break;
    }
    if (!report) return failed(services, process, ETHER_ERR_TUNNELADDR);
    // A report that reached the read limit may have been cut off, so it counts as too long.
    if (report->size() >= kReportReadLimit) return failed(services, process, ETHER_ERR_NOSTART);
    const std::optional<std::string> address = canonicalDottedAddress(*report);
    if (!address) return failed(services, process, ETHER_ERR_NOSTART);
    return TunnelStart{ETHER_OK, process, *address};
}

std::string tunnelResolverText(const std::string& deviceName, const std::string& address) {
    return "[" + deviceName + "]\r\nalias=" + address + "\r\nlastknownip=" + address + "\r\n";
}

}  // namespace netvan
