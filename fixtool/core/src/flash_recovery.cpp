/*
 * Recovery for a device whose fix failed. If the run left its program sector unverified, the
 * patched image from the candidate's copy is written again, and the original image is the fallback
 * if that fails. A processor the run left halted is restarted. summaryLine reports each device's
 * outcome, including what its flash now holds. FreshConnection opens a new connection before each
 * of these steps, so a connection lost with one failure does not block the next step.
 */
#include "flash_recovery.h"

#include "device_connection.h"
#include "device_status.h"
#include "fixtool/device_words.h"
#include "fixtool/result_ok.h"
#include "log_steps.h"

namespace fixtool {
namespace {

// Holds the registration and address, so that open() can be called again after a failed step.
class FreshConnection {
  public:
    FreshConnection(ActionContext& context, std::uint32_t registration, std::string address)
        : context_(context), registration_(registration), address_(std::move(address)), connection_(context.link) {}

    // A new connection (the one before may have been lost with the failure).
    bool open() {
        const std::int32_t code = connection_.open(registration_, address_, context_.portText);
        if (!ResultOk(code)) {
            logCode(context_.log, "Connection to device could not be established: ", code);
            return false;
        }
        return true;
    }
    std::uint32_t handle() const { return connection_.handle(); }

  private:
    ActionContext& context_;
    std::uint32_t registration_;
    std::string address_;
    DeviceConnection connection_;
};

}  // namespace

void LeaveWholeImage(ActionContext& context, std::uint32_t registration, FixCandidate& candidate) {
    FlashCopy& copy = candidate.flash;
    // Unknown is the state that patchFlash and rewritePatched set from the erase on until
    // verification succeeds.
    const bool notWhole = copy.flash == FlashCopy::Content::Unknown;
    if (!notWhole && !copy.halted) {
        return;
    }
    logNamed(context.log, "Trying to leave device ", candidate.name,
             notWhole ? " with a whole program image!\n" : " running!\n");
    const DeviceStatus status = readDeviceStatus(context, registration, candidate.name);
    // If the status read fails, the copy's state is left unchanged, so summaryLine still points to
    // the backup file.
    if (!ResultOk(status.code)) {
        return;
    }
    if (status.connected) {
        logConnectedTo(context.log, status.connectedPc);  // never touched while in use
        return;
    }
    FreshConnection connection(context, registration, status.address);
    // The && means the connection is opened only when the image is not whole.
    if (notWhole && connection.open()) {
        if (WriteProgramImage(context, connection.handle(), copy.patched) == 0) {
            copy.flash = FlashCopy::Content::Patched;
        } else if (connection.open()) {
            logText(context.log, "Writing the original image back from the copy!\n");
            if (WriteProgramImage(context, connection.handle(), copy.original) == 0) {
                copy.flash = FlashCopy::Content::Original;
            }
        }
    }
    // The restart is tried even when both image writes failed; halted is cleared only when the
    // restart succeeds.
    if (copy.halted && connection.open() && ResultOk(RestartProcessor(context, connection.handle()))) {
        copy.halted = false;
    }
}

std::string summaryLine(const FixCandidate& candidate) {
    std::string line = "Device " + candidate.name;
    if (candidate.result == 0) {
        return line + ": pass!\n";
    }
    line += ": fail!";
    // When no original was kept, the run never erased the sector, so no flash state is reported.
    if (!candidate.flash.kept()) {
        return line + "\n";
    }
    switch (candidate.flash.flash) {
        case FlashCopy::Content::Patched:
            return line + " Flash holds the patched image!\n";
        case FlashCopy::Content::Original:
            return line + " Flash holds the original image!\n";
        case FlashCopy::Content::Unknown:
        // Unknown and Untouched both fall through to the message that points to the backup file.
        case FlashCopy::Content::Untouched:
            break;
    }
    return line + " Flash holds neither image, restore it from " + candidate.flash.backupPath + "!\n";
}

}  // namespace fixtool
