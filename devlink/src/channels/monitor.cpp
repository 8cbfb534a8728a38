#include "channels/monitor.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace kltcp {
namespace {

std::atomic<KLTCP_SYSMON_MONITOR> currentMonitor{nullptr};
std::atomic<std::int32_t> monitorAnswer{0};

// Longer lines are cut; the trace lines of the library are far shorter.
constexpr std::size_t LineBytes = 512;

}  // namespace

void setMonitor(KLTCP_SYSMON_MONITOR monitor) {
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
    monitorAnswer.store(monitor_(text, 0, 0));
}

}  // namespace kltcp
