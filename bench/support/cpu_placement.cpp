/*
 * Reads the CPU set this thread may run on and pins within it: cpusFor picks CPUs from that set,
 * while CpuPin saves the set, narrows it to one CPU and puts it back when destroyed.
 */
#include "cpu_placement.h"

#include <pthread.h>

#include <vector>

namespace kvt::bench {
namespace {

bool pinCallingThread(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // On failure the list stays empty, so cpusFor gives no pair.
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

}  // namespace

const char* placementName(Placement placement) {
    return placement == Placement::SameCpu ? "SameCpu" : "SplitCpus";
}

CpuPin::CpuPin(int cpu) {
    havePrevious_ = pthread_getaffinity_np(pthread_self(), sizeof previous_, &previous_) == 0;
    pinned_ = havePrevious_ && pinCallingThread(cpu);
}

CpuPin::~CpuPin() {
    if (havePrevious_) pthread_setaffinity_np(pthread_self(), sizeof previous_, &previous_);
}

bool CpuPin::moveTo(int cpu) {
    // After one failed pin, later moves are skipped and report false.
    pinned_ = pinned_ && pinCallingThread(cpu);
    return pinned_;
}

std::optional<CpuPair> cpusFor(Placement placement) {
    const std::vector<int> cpus = allowedCpus();
    if (cpus.empty()) return std::nullopt;
    if (placement == Placement::SameCpu) return CpuPair{cpus.front(), cpus.front()};
    if (cpus.size() < 2) return std::nullopt;
    // Allowed CPUs {2, 5, 7} give server 5 and caller 2; SameCpu gives 2 for both.
    return CpuPair{cpus[1], cpus[0]};
}

}  // namespace kvt::bench
