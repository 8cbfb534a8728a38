// The monitor of the process: a caller's function that gets formatted trace
// lines of some commands. None at first; set and removed by
// KLTCP_RegisterSysMonMonitor.
#pragma once

#include <kltcp20.h>

#include <cstdint>

namespace kltcp {

// Once it returns, the monitor set before is neither running nor called again
// (unless called from inside the monitor itself, which cannot wait for its
// own call to end), so its caller may unload its code.
void setMonitor(KLTCP_SYSMON_MONITOR monitor);
KLTCP_SYSMON_MONITOR monitor();
// What the monitor returned last (kept, not used).
std::int32_t lastMonitorAnswer();

// The trace of one command: every line goes to the monitor that was set when
// the command started, formatted like printf, as long as that monitor is still
// set; nothing when none was set.
class MonitorTrace {
  public:
    MonitorTrace() : monitor_(monitor()), registered_(true) {}
    // Lines go to `monitor` (tests), whatever is set.
    explicit MonitorTrace(KLTCP_SYSMON_MONITOR monitor) : monitor_(monitor), registered_(false) {}

    bool on() const { return monitor_ != nullptr; }
    void line(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  private:
    KLTCP_SYSMON_MONITOR monitor_;
    bool registered_;
};

}  // namespace kltcp
