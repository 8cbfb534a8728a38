// StopMeasurement: the stop command, then two waits of up to 10 s each: for
// the device to take the command (the command word returns to 0) and for the
// measurement to end (the state word returns to 0).
#include "fixtool/stop_measurement.h"

#include "device_status.h"
#include "elapsed.h"
#include "fixtool/device_words.h"
#include "fixtool/result_ok.h"
#include "log_steps.h"

namespace fixtool {
namespace {

constexpr std::uint32_t kCommandPollMs = 100;
constexpr std::uint32_t kCommandBusyPollMs = 200;
constexpr std::uint32_t kStatePollMs = 300;

struct Outcome {
    bool failed = false;  // a read failed: end with `code`
    std::int32_t code = 0;
};

// Waits for the command word to leave kStopCommand. A value other than 0 is
// the device's refusal; it becomes the result.
Outcome awaitCommandTaken(ActionContext& context, std::uint32_t connection) {
    const Stopwatch stopwatch(context.clock);
    while (stopwatch.elapsedMs() < kStopWaitMs) {
        context.clock.sleep(kCommandPollMs);
        std::uint16_t command = 0;
        const std::int32_t code = context.link.readValue(connection, kCommandWordAddress, command);
        if (!ResultOk(code)) {
            logCode(context.log, "Communication failed: ", code);
            return {true, code};
        }
        if (command == 0) {
            return {};
        }
        if (command != kStopCommand) {
            logCode(context.log, "Stop failed: ", command);
            return {false, command};
        }
        context.clock.sleep(kCommandBusyPollMs);
    }
    return {};
}

}  // namespace

std::int32_t StopMeasurement(ActionContext& context, std::uint32_t connection, const std::string& name) {
    logNamed(context.log, "Trying to stop device ", name, "!\n");
    std::int32_t code = context.link.writeValue(connection, kCommandWordAddress, kStopCommand);
    if (!ResultOk(code)) {
        logCode(context.log, "Communication failed: ", code);
        return code;
    }
    const Outcome taken = awaitCommandTaken(context, connection);
    if (taken.failed) {
        return taken.code;
    }
    const Stopwatch stopwatch(context.clock);
    for (;;) {
        std::uint16_t state = 0;
        code = readStateWord(context, connection, state);
        if (!ResultOk(code)) {
            return code;
        }
        if (state == 0) {
            logNamed(context.log, "Device ", name, " stopped!\n");
            return taken.code;
        }
        if (stopwatch.elapsedMs() >= kStopWaitMs) {
            logNamed(context.log, "Device ", name, " could not be stopped properly!\n");
            return 0;
        }
        context.clock.sleep(kStatePollMs);
    }
}

}  // namespace fixtool
