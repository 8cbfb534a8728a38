// The monitor of the process: a caller's function that gets formatted trace
// lines of some commands. None at first; set and removed by
// KLTCP_RegisterSysMonMonitor.
#pragma once

#include <kltcp20.h>

#include <cstdint>

namespace kltcp {

void setMonitor(KLTCP_SYSMON_MONITOR monitor);
KLTCP_SYSMON_MONITOR monitor();
// What the monitor returned last (kept, not used).
std::int32_t lastMonitorAnswer();

// The trace of one command: every line goes to the monitor that was set when
// the command started, formatted like printf; nothing when none was set.
class MonitorTrace {
  public:
    MonitorTrace() : monitor_(monitor()) {}
    explicit MonitorTrace(KLTCP_SYSMON_MONITOR monitor) : monitor_(monitor) {}

    bool on() const { return monitor_ != nullptr; }
    void line(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  private:
    KLTCP_SYSMON_MONITOR monitor_;
};

}  // namespace kltcp
