// Where the threads of a transfer benchmark run. On a machine with more than
// one CPU the scheduler may put the caller and the serving thread on one CPU
// or on two; a wake-up across CPUs costs more than the 64 KiB transfer itself
// on a virtual machine whose idle CPUs sleep. A comparison of two transfers
// holds only when both ran with the same placement, so the benchmarks set it.
#pragma once

#include <sched.h>

#include <optional>

namespace kvt::bench {

enum class Placement {
    SameCpu,    // caller and serving threads on one CPU
    SplitCpus,  // the serving threads on another CPU than the caller
};

const char* placementName(Placement placement);

// Pins the calling thread to one CPU until destroyed; threads it starts in
// the meantime inherit the pin. The previous CPU set comes back at the end.
class CpuPin {
  public:
    explicit CpuPin(int cpu);
    ~CpuPin();
    CpuPin(const CpuPin&) = delete;
    CpuPin& operator=(const CpuPin&) = delete;

    bool pinned() const { return pinned_; }
    // Moves the pin to another CPU (threads started before stay where they are).
    bool moveTo(int cpu);

  private:
    cpu_set_t previous_{};
    bool havePrevious_ = false;
    bool pinned_ = false;
};

// The CPUs for a placement: the one that starts the serving threads, and the
// one the caller then measures on, out of those this thread may run on.
// Empty when there are too few of them.
struct CpuPair {
    int server;
    int caller;
};
std::optional<CpuPair> cpusFor(Placement placement);

}  // namespace kvt::bench
