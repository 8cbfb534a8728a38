// StateDetection: a short, read-only look at one device that tells whether
// its flash program needs the fix.
#include <array>
#include <utility>
#include <vector>

#include "device_connection.h"
#include "device_status.h"
#include "fixtool/device_search.h"
#include "fixtool/device_states.h"
#include "fixtool/device_words.h"
#include "fixtool/pattern_search.h"
#include "fixtool/result_ok.h"
#include "log_steps.h"
#include "text_cut.h"

namespace fixtool {
namespace {

constexpr std::string_view kStateUnreadable = "Device state could not be read: ";

// A failed step (already logged) makes the state "Error".
DetectedState failed(std::int32_t code, DetectedState state) {
    // The code is kept next to the Error state, and other fields, such as a device name already
    // read, stay as passed in.
    state.state = std::string(kStateError);
    state.code = code;
    return state;
}

DetectedState failedWith(ActionContext& context, std::string_view text, std::int32_t code,
                         DetectedState state) {
    logCode(context.log, text, code);
    return failed(code, std::move(state));
}

// Steps on the open connection: state word, long name, flash image.
DetectedState detectOnConnection(ActionContext& context, std::uint32_t connection) {
    DetectedState detected;
    std::uint16_t stateWord = 0;
    std::int32_t code = readStateWord(context, connection, stateWord);
    if (!ResultOk(code)) {
        return failed(code, detected);
    }
    std::array<char, kLongNameBufferSize> longName{};
    code = context.link.getLongName(connection, longName);
    if (!ResultOk(code)) {
        return failedWith(context, "Device name could not be read: ", code, detected);
    }
    // The long name buffer is taken as a fixed field one byte shorter than its size, then cut at
    // the first blank.
    detected.deviceName = cutAtFirstBlank(fixedFieldText(longName.data(), kLongNameBufferSize - 1));
    // A running measurement is reported before the flash is read, so no image search happens for
    // such a device.
    if (stateWord == kStateMeasuring) {
        logText(context.log, "Device is running a measurement!\n");
        detected.state = std::string(kStateRunning);
        detected.code = code;
        return detected;
    }
    std::vector<std::uint16_t> image(kProgramImageWords, 0);
    // Unlike the other steps, any non-zero code counts as a failure here, not just the codes
    // ResultOk rejects.
    code = context.link.readBlock(connection, kProgramSectorAddress, image);
    if (code != 0) {
        return failedWith(context, kStateUnreadable, code, detected);
    }
    // The whole program image is searched in flash block layout; a non-zero search code means the
    // block headers did not fit within the image.
    const BlockImageSearch search = searchBlockImage(image, BlockLayout::Flash);
    if (search.code != 0) {
        return failedWith(context, kStateUnreadable, search.code, detected);
    }
    detected.code = 0;
    if (search.found && search.alreadyPatched) {
        logText(context.log, "Device is already running fixed software!\n");
        detected.state = std::string(kStateOk);
    } else if (search.found) {
        logText(context.log, "Device needs to be fixed!\n");
        detected.state = std::string(kStateFixRequired);
        // Only devices that need the fix are preselected.
        detected.preselect = true;
    } else {
        logText(context.log, kPatternNotFoundText);
        detected.state = std::string(kStatePatternNotFound);
    }
    return detected;
}

}  // namespace

DetectedState StateDetection(ActionContext& context, std::uint32_t registration,
                             const std::string& networkName) {
    logNamed(context.log, "Detecting state of device ", networkName, "!\n");
    // The status is read before any connection is opened, and its failure is returned without a
    // log line here.
    const DeviceStatus status = readDeviceStatus(context, registration, networkName);
    DetectedState detected;
    detected.code = status.code;
    if (!ResultOk(status.code)) {
        detected.state = std::string(kStateError);
        return detected;
    }
    // Device types the fix does not concern count as OK without connecting.
    if (!affectedDeviceType(status.type)) {
        logTypeNotAffected(context.log, status.type);
        detected.state = std::string(kStateOk);
        return detected;
    }
    // A device already connected to a PC is left alone and gets kStateConnected.
    if (status.connected) {
        logConnectedTo(context.log, status.connectedPc);
        detected.state = std::string(kStateConnected);
        return detected;
    }
    DeviceConnection connection(context.link);
    // The connection goes to the address from the status, not to the network name.
    const std::int32_t code = connection.open(registration, status.address, context.portText);
    if (!ResultOk(code)) {
        return failedWith(context, "Connection to device could not be established: ", code, detected);
    }
    // The local DeviceConnection owns the connection and keeps it in scope while
    // detectOnConnection runs.
    return detectOnConnection(context, connection.handle());
}

}  // namespace fixtool
