#include "firmware/reboot_wait.h"

#include <kvt/platform.h>
#include <netvan20.h>

#include "frame/dispatch.h"

namespace netvan::firmware {
namespace {

constexpr std::uint32_t kPollMs = 1000;
constexpr std::uint32_t kAddressPollMs = 300;
// How long after the device's last answer the PC's address may take to go.
constexpr std::uint32_t kAddressRenewalMs = 60000;

// Milliseconds since `start` on the wrapping tick count.
class Stopwatch {
  public:
    Stopwatch() : start_(GetTickCount()) {}
    std::uint32_t sinceStart() const { return GetTickCount() - start_; }
    std::uint32_t since(std::uint32_t tick) const { return GetTickCount() - tick; }
    std::uint32_t now() const { return GetTickCount(); }
    std::uint32_t start() const { return start_; }

  private:
    std::uint32_t start_;
};

// The device's status; 0 and its run state, or the failure.
std::int32_t runState(const char* deviceName, std::uint16_t& state) {
    ETHER_STATUS_RECORD record{};
    const std::int32_t result = Ether_GetStatus(deviceName, &record);
    if (result == 0) state = record.runState;
    return result;
}

// The PC's own address on the connection, when DHCP gave it.
struct PcAddress {
    std::uint32_t addressNet = 0;
    std::uint8_t dhcp = 0;
    bool gone = false;  // seen to leave the PC's address list

    void watch() {
        if (dhcp != 0 && !gone && KLTCP_IsPCIPAddress(addressNet) == 0) gone = true;
    }
};

enum class GoingDown { Restarted, Down };

// Phase 1: until the device reports run state 0, a failed query, or the time is up.
GoingDown waitGoingDown(const char* deviceName, std::uint32_t timeoutMs, const Stopwatch& clock) {
    while (clock.sinceStart() < timeoutMs) {
        std::uint16_t state = 0;
        if (runState(deviceName, state) != 0) break;
        if (state == kRestartedRunState) return GoingDown::Restarted;
        Sleep(kPollMs);
        if (state == 0) break;
    }
    return GoingDown::Down;
}

// Phase 2: until the device answers with run state 0 or the restarted state.
std::int32_t waitComingBack(const char* deviceName, std::uint32_t timeoutMs, const Stopwatch& clock,
                            PcAddress& pc, std::uint32_t& lastAnswer) {
    std::int32_t result = ETHER_ERR_TUNNELADDR;
    while (clock.sinceStart() < timeoutMs) {
        pc.watch();
        Sleep(kPollMs);
        std::uint16_t state = 0;
        if (runState(deviceName, state) != 0) {
            result = ETHER_ERR_NORACK;
            continue;
        }
        result = 0;
        lastAnswer = clock.now();
        if (state == 0 || state == kRestartedRunState) break;
    }
    return result;
}

// Phase 3: the device queried again once the PC's address was renewed.
std::int32_t waitAfterRenewal(const char* deviceName, std::uint32_t timeoutMs, const Stopwatch& clock,
                              std::int32_t result) {
    while (clock.sinceStart() < timeoutMs) {
        Sleep(kPollMs);
        std::uint16_t state = 0;
        if (runState(deviceName, state) == 0) return 0;
        result = ETHER_ERR_NORACK;
    }
    return result;
}

}  // namespace

std::int32_t rebootAndWait(std::int32_t session, const char* deviceName, std::uint32_t timeoutMs) {
    const std::int32_t rebooting = Ether_SetReboot(session);
    if (rebooting != 0) return rebooting;
    PcAddress pc;
    if (tcpIpSelected()) KLTCP_GetAdapterInfo(connectionOf(session), &pc.addressNet, &pc.dhcp);
    const std::int32_t closed = Ether_Close(session);
    if (closed != 0) return closed;

    const Stopwatch clock;
    if (waitGoingDown(deviceName, timeoutMs, clock) == GoingDown::Restarted) return 0;
    std::uint32_t lastAnswer = clock.start();
    const std::int32_t result = waitComingBack(deviceName, timeoutMs, clock, pc, lastAnswer);
    if (pc.dhcp == 0) return result;
    while (!pc.gone) {
        if (clock.since(lastAnswer) >= kAddressRenewalMs) return result;
        pc.watch();
        if (!pc.gone) Sleep(kAddressPollMs);
    }
    return waitAfterRenewal(deviceName, timeoutMs, clock, result);
}

}  // namespace netvan::firmware
