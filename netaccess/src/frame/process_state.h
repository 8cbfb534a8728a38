// The process-wide values that the set-up calls store and every dispatching
// export reads. They are set during set-up, before sessions are used from
// several threads; atomics keep the reads well defined when a caller does not.
#pragma once

#include <atomic>
#include <cstdint>

namespace netvan {

inline constexpr std::int32_t kProtocolTcpIp = 1;
inline constexpr std::uint8_t kNoAdapterSelected = 253;
inline constexpr std::uint32_t kDefaultTransferTimeoutMs = 45000;

struct ProcessState {
    std::atomic<std::int32_t> protocolSelector{0};
    std::atomic<std::int32_t> registrationHandle{-1};
    std::atomic<std::int32_t> userClass{0};
    std::atomic<std::uint8_t> currentAdapter{kNoAdapterSelected};
    std::atomic<std::uint32_t> transferTimeoutMs{kDefaultTransferTimeoutMs};
};

// The one copy of the process; never destroyed, so exports that run while the
// process exits still find it.
ProcessState& processState();

// True when the dispatching exports go through the device link.
inline bool tcpIpSelected() {
    return processState().protocolSelector.load(std::memory_order_relaxed) == kProtocolTcpIp;
}

inline std::uint32_t registration() {
    return static_cast<std::uint32_t>(processState().registrationHandle.load(std::memory_order_relaxed));
}

// User classes 32 and 64 use the session set for channel data.
inline bool sessionSetUser() {
    const std::int32_t userClass = processState().userClass.load(std::memory_order_relaxed);
    return userClass == 32 || userClass == 64;
}

// A result in (-10000, 0) is an error; -10000 and below pass as information.
inline bool isError(std::int32_t result) { return result < 0 && result > -10000; }

}  // namespace netvan
