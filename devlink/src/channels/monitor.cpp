#include "channels/monitor.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

namespace kltcp {
namespace {

std::atomic<KLTCP_SYSMON_MONITOR> currentMonitor{nullptr};
std::atomic<std::int32_t> monitorAnswer{0};

// Longer lines are cut; the trace lines of the library are far shorter.
constexpr std::size_t LineBytes = 512;

// Calls of the monitor hold it shared; setting a monitor holds it alone, so
// that it waits for the calls of the monitor it replaces.
std::shared_mutex& monitorCalls() {
    static auto* calls = new std::shared_mutex;  // never destroyed: calls may come at exit
    return *calls;
}
// Set while this thread runs inside the monitor.
thread_local bool insideMonitor = false;

std::int32_t callMonitor(KLTCP_SYSMON_MONITOR monitor, const char* text) {
    insideMonitor = true;
    const std::int32_t answer = monitor(text, 0, 0);
    insideMonitor = false;
    return answer;
}

}  // namespace

void setMonitor(KLTCP_SYSMON_MONITOR monitor) {
    if (insideMonitor) {
        currentMonitor.store(monitor);
        return;
    }
    std::unique_lock exclusive(monitorCalls());
    currentMonitor.store(monitor);
}

KLTCP_SYSMON_MONITOR monitor() {
    return currentMonitor.load();
}

std::int32_t lastMonitorAnswer() {
    return monitorAnswer.load();
}

void MonitorTrace::line(const char* format, ...) const {
    if (monitor_ == nullptr) return;
    char text[LineBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (!registered_) {
        monitorAnswer.store(monitor_(text, 0, 0));
        return;
    }
    if (insideMonitor) {
        // A command run by the monitor itself: the lock is held already.
        if (currentMonitor.load() == monitor_) monitorAnswer.store(monitor_(text, 0, 0));
        return;
    }
    std::shared_lock calls(monitorCalls());
    if (currentMonitor.load() != monitor_) return;  // removed or replaced since the command started
    monitorAnswer.store(callMonitor(monitor_, text));
}

}  // namespace kltcp
