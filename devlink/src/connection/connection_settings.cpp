#include "connection/connection_settings.h"

#include <atomic>

#include "base/timeouts.h"

namespace kltcp {
namespace {

// Read and written without a lock, each value on its own: a send may see a
// new interval with an old pause, which is harmless.
std::atomic<std::uint32_t> answerTimeoutMs{DefaultResponseTimeoutMs};
std::atomic<bool> cooperationEnabled{false};
std::atomic<std::uint32_t> cooperationIntervalMs{CooperationMode{}.intervalMs};
std::atomic<std::uint32_t> cooperationPauseMs{CooperationMode{}.pauseMs};
std::atomic<std::int32_t> cooperationReserved{0};
std::atomic<std::uint32_t> lastPauseTick{0};

}  // namespace

std::uint32_t responseTimeout() {
    return answerTimeoutMs.load(std::memory_order_relaxed);
}

void setCooperationMode(const CooperationMode& mode, std::int32_t reserved, std::uint32_t responseTimeoutMs) {
    cooperationEnabled.store(mode.enabled, std::memory_order_relaxed);
    cooperationIntervalMs.store(mode.intervalMs, std::memory_order_relaxed);
    cooperationPauseMs.store(mode.pauseMs, std::memory_order_relaxed);
    cooperationReserved.store(reserved, std::memory_order_relaxed);
    // 0 would be an instant time-out for answers but none for sends.
    answerTimeoutMs.store(responseTimeoutMs == 0 ? DefaultResponseTimeoutMs : cappedTimeout(responseTimeoutMs),
                          std::memory_order_relaxed);
}

CooperationMode cooperationMode() {
    return {cooperationEnabled.load(std::memory_order_relaxed),
            cooperationIntervalMs.load(std::memory_order_relaxed),
            cooperationPauseMs.load(std::memory_order_relaxed)};
}

void cooperationPause(Clock& clock) {
    const CooperationMode mode = cooperationMode();
    if (!mode.enabled) return;
    if (clock.elapsedSince(lastPauseTick.load(std::memory_order_relaxed)) <= mode.intervalMs) return;
    clock.sleep(mode.pauseMs);
    lastPauseTick.store(clock.tickCount(), std::memory_order_relaxed);
}

}  // namespace kltcp
