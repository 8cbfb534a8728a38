// DeviceFixProcedure: one pass over the pending devices. Each device is
// checked (type, in use, interface, version, state), in a remote fix also
// looked at (flash image, disk space), stopped if the user agrees (remote) and
// patched; after a remote fix the selfstart may be offered.
#include <array>
#include <vector>

#include "device_connection.h"
#include "device_status.h"
#include "fixtool/device_fix.h"
#include "fixtool/device_states.h"
#include "fixtool/device_words.h"
#include "fixtool/flash_patch.h"
#include "fixtool/pattern_search.h"
#include "fixtool/reconfigure_command.h"
#include "fixtool/result_ok.h"
#include "fixtool/stop_measurement.h"
#include "fixtool/version_info.h"
#include "log_steps.h"
#include "selfstart_rules.h"
#include "text_cut.h"

namespace fixtool {
namespace {

// Interface types outside 4..10 end the try with kNotAffected right after the type is read, before
// the version is looked at.
constexpr std::uint16_t kLowestInterfaceType = 4;
constexpr std::uint16_t kHighestInterfaceType = 10;
constexpr std::string_view kStateUnreadable = "Device state could not be read: ";
constexpr std::string_view kNotFixed = "Device could not be fixed: ";
constexpr std::string_view kRunningText = "Device is running a measurement!\n";

// What one pass learns for the selfstart offer after it.
struct SelfstartOffer {
    // Set when some device of the pass could take the selfstart: already patched, about to be
    // patched, or stopped for the patch; once set it is never cleared.
    bool offer = false;
    // Set when an already patched device was found measuring; it picks the wording of the
    // selfstart question.
    bool alreadyMeasuring = false;
};

// How one device ended: its result (0: passed) and the pass's last result code.
struct DeviceOutcome {
    // Written to the candidate's result; 0 also for a device left alone because it is already
    // patched or its pattern is missing.
    std::int32_t result = 0;
    // The pass returns the last device's lastCode and offers the selfstart only when that code is
    // OK.
    std::int32_t lastCode = 0;
};

DeviceOutcome failed(std::int32_t code) {
    return {code, code};
}

// Logs the text with the code, then fails with that code as both result and last code.
DeviceOutcome failedLogged(ToolLog& log, std::string_view text, std::int32_t code) {
    logCode(log, text, code);
    return failed(code);
}

// What the device reported about itself over the connection.
struct DeviceFacts {
    std::uint16_t interfaceType = 0;
    std::uint16_t stateWord = 0;
    bool notRestartable = false;
};

// Fixes one candidate at a time for a pass; the log, registration, device list, mode and the
// pass's shared SelfstartOffer stay the same across candidates.
class DeviceFixer {
  public:
    DeviceFixer(ActionContext& context, std::uint32_t registration, DeviceList& devices, FixMode mode,
                SelfstartOffer& offer)
        : context_(context),
          log_(context.log),
          registration_(registration),
          devices_(devices),
          mode_(mode),
          offer_(offer) {}

    // Steps run in order and each failure returns at once: status over the registration, affected
    // type, not connected to another PC, then a TCP connection to the address from the status, so
    // no connection is opened for a device that fails the first checks.
    DeviceOutcome fix(FixCandidate& candidate) {
        const std::string& name = candidate.name;
        logNamed(log_, "Trying to fix device ", name, "!\n");
        // A new try clears the previous try's failure in the report before any failure of this try
        // can be noted.
        if (RunReport* report = log_.runReport()) {
            report->beginTry(name);
        }
        const DeviceStatus status = readDeviceStatus(context_, registration_, name);
        if (!ResultOk(status.code)) {
            return failed(status.code);
        }
        if (!affectedDeviceType(status.type)) {
            logTypeNotAffected(log_, status.type);
            // An unaffected type is reported as OK, and a device held by another PC as connected,
            // before the try fails.
            noteStateBefore(kStateOk);
            return failed(kNotAffected);
        }
        if (status.connected) {
            logConnectedTo(log_, status.connectedPc);
            noteStateBefore(kStateConnected);
            return failed(kInUseByOtherPc);
        }
        DeviceConnection connection(context_.link);
        const std::int32_t code = connection.open(registration_, status.address, context_.portText);
        if (!ResultOk(code)) {
            return failedLogged(log_, "Connection to device could not be established: ", code);
        }
        // Reopens on the same DeviceConnection, which hangs up the old handle first, and passes
        // the new handle back through the reference so FlashPatch can reach the device again; the
        // destructor hangs up on every return.
        const Reconnect reconnect = [&](std::uint32_t& handle) {
            const std::int32_t reopened = connection.open(registration_, status.address, context_.portText);
            handle = connection.handle();
            return reopened;
        };
        return fixOnConnection(candidate, status.buildCode, connection.handle(), reconnect);
    }

  private:
    // Reads interface type, version and state word over the open connection, looks at flash and
    // disk in a remote fix, stops a running measurement, then patches; the device's row is marked
    // fixed only after FlashPatch succeeds.
    DeviceOutcome fixOnConnection(FixCandidate& candidate, std::uint32_t buildCode, std::uint32_t connection,
                                  const Reconnect& reconnect) {
        const std::string& name = candidate.name;
        DeviceFacts facts;
        std::int32_t code = context_.link.readValue(connection, kInterfaceTypeAddress, facts.interfaceType);
        if (!ResultOk(code)) {
            return failedLogged(log_, "Interface type could not be read: ", code);
        }
        if (facts.interfaceType < kLowestInterfaceType || facts.interfaceType > kHighestInterfaceType) {
            log_.beginMessage()
                .appendFormat("Interface type %u is not supported!\n",
                              static_cast<unsigned>(facts.interfaceType))
                .write();
            return failed(kNotAffected);
        }
        // Only a failed read ends the try here; a text that does not parse gives a zero version
        // and the fix goes on.
        const std::optional<VersionInfo> version = readVersion(connection, code);
        if (!version) {
            return failed(code);
        }
        facts.notRestartable = notRestartable(*version, buildCode, facts.interfaceType);
        // A zero major means the text gave no version, so no Current version line is written.
        if (version->major != 0) {
            logNamed(log_, "Current version: ", versionWithBuildDate(*version, buildCode), "!\n");
        }
        code = readStateWord(context_, connection, facts.stateWord);
        if (!ResultOk(code)) {
            return failed(code);
        }
        // Filled only by lookBeforeFix; in a fix of selected devices stopFirst refuses before
        // reading it.
        SelfstartAbility ability;
        if (mode_ == FixMode::Remote) {
            const std::optional<DeviceOutcome> ended = lookBeforeFix(connection, facts, ability, candidate.flash);
            if (ended) {
                return *ended;
            }
        }
        // In a remote fix this is reached only when lookBeforeFix found a match still to be
        // patched, which includes an image of unknown content.
        if (facts.stateWord == kStateMeasuring) {
            const std::optional<DeviceOutcome> ended = stopFirst(connection, name, ability);
            if (ended) {
                return *ended;
            }
        }
        code = FlashPatch(context_, connection, candidate.flash, name, reconnect);
        if (!ResultOk(code)) {
            return failedLogged(log_, kNotFixed, code);
        }
        noteAction(log_, "flash and loaded program patched, processor restarted");
        // Every list row whose cut network name equals this name is set to OK and unchecked.
        markFixed(name);
        // The result is 0 while the last code keeps FlashPatch's code, which may be positive or an
        // information code.
        return {0, code};
    }

    // The version text; none (with `code` set) when it cannot be read. A text
    // that does not parse gives the all-zero version.
    std::optional<VersionInfo> readVersion(std::uint32_t connection, std::int32_t& code) {
        std::array<std::uint16_t, kVersionTextWords> words{};
        code = context_.link.readBlock(connection, kVersionTextAddress, words);
        if (!ResultOk(code)) {
            logCode(log_, "Firmware version could not be read: ", code);
            return std::nullopt;
        }
        VersionInfo version;
        const auto text = versionTextFromDeviceWords(words);
        // The firmware text goes to the report as read, even when it will not parse.
        if (RunReport* report = log_.runReport(); report != nullptr && report->current() != nullptr) {
            report->current()->firmwareVersion = std::string(text);
        }
        if (!parseVersionText(text, version)) {
            logCode(log_, "Firmware version could not be read: ", kVersionUnreadable);
        }
        return version;
    }

    // Remote fix: the flash image and the disk space. An outcome when the
    // device needs no patch (or cannot be looked at); none to go on.
    std::optional<DeviceOutcome> lookBeforeFix(std::uint32_t connection, const DeviceFacts& facts,
                                               SelfstartAbility& ability, const FlashCopy& flash) {
        std::int32_t code = 0;
        BlockImageSearch search;
        if (flash.flash == FlashCopy::Content::Unknown) {
            // Not a whole image since an earlier try: the patch writes it from the copy.
            search.found = true;
        } else {
            std::vector<std::uint16_t> image(kProgramImageWords, 0);
            code = context_.link.readBlock(connection, kProgramSectorAddress, image);
            // Here any nonzero code fails, not only -9999..-1, so an information code from this
            // read also ends the try.
            if (code != 0) {
                return failedLogged(log_, kStateUnreadable, code);
            }
            search = searchBlockImage(image, BlockLayout::Flash);
            // A block running past the image end is logged as an unreadable state and ends the
            // try.
            if (search.code != 0) {
                return failedLogged(log_, kStateUnreadable, search.code);
            }
        }
        // A processor left halted (by an earlier try, or shown by the state
        // word's halt mark), or one whose loaded program an earlier try did
        // not see fixed, runs no fixed program, whatever the flash holds.
        if (search.found && search.alreadyPatched &&
            (flash.halted || flash.loadedUnconfirmed || facts.stateWord == kMarkerWord)) {
            search.alreadyPatched = false;
        }
        ability.noSelfstartInterface = facts.interfaceType == kInterfaceWithoutSelfstart;
        ability.notRestartable = facts.notRestartable;
        // noDisk starts set, so a device that cannot take the command at all counts as having no
        // disk without its disk info being read.
        ability.noDisk = true;
        if (!ability.noSelfstartInterface && !ability.notRestartable) {
            std::array<std::uint16_t, kDiskInfoWords> disk{};
            code = context_.link.readBlock(connection, kDiskInfoAddress, disk);
            if (!ResultOk(code)) {
                return failedLogged(log_, kStateUnreadable, code);
            }
            ability.noDisk = !hasSelfstartSpace(disk);
            if (ability.noDisk) {
                logText(log_, "No disk space to perform selfstart!\n");
            }
        }
        // The state before uses the State column's wording: running takes precedence, then pattern
        // not found, then OK, else fix required.
        const bool measuring = facts.stateWord == kStateMeasuring;
        noteStateBefore(measuring                                    ? kStateRunning
                        : !search.found                              ? kStatePatternNotFound
                        : search.alreadyPatched                      ? kStateOk
                                                                     : kStateFixRequired);
        if (search.found && search.alreadyPatched) {
            logText(log_, "Device is already running fixed software!\n");
            if (ability.canOffer()) {
                offer_.offer = true;
                offer_.alreadyMeasuring = offer_.alreadyMeasuring || facts.stateWord == kStateMeasuring;
            }
            // An already running fixed program counts as passed with no patch; the connection is
            // closed on return.
            return DeviceOutcome{0, code};
        }
        if (search.found) {
            logText(log_, "Device needs to be fixed!\n");
            offer_.offer = offer_.offer || ability.canOffer();
            return std::nullopt;
        }
        logText(log_, kPatternNotFoundText);
        // A missing pattern also counts as passed: nothing is changed on the device.
        return DeviceOutcome{0, code};
    }

    // A running measurement: refused in a fix of selected devices; stopped in
    // a remote fix when the user agrees. None when the fix may go on.
    std::optional<DeviceOutcome> stopFirst(std::uint32_t connection, const std::string& name,
                                           const SelfstartAbility& ability) {
        if (mode_ == FixMode::Selected) {
            logText(log_, kRunningText);
            return failed(kMeasurementRunning);
        }
        // The question's wording depends on what the device can do for a selfstart afterwards.
        if (!context_.questions.askYesNo(stopMeasurementQuestion(ability), kQuestionCaption)) {
            logText(log_, kRunningText);
            return failed(kStopRefused);
        }
        // Agreeing to the stop also makes the selfstart offer possible, before the stop itself is
        // tried.
        offer_.offer = offer_.offer || ability.canOffer();
        // A stop time-out still returns 0 and the fix goes on, as does any other OK code.
        const std::int32_t code = StopMeasurement(context_, connection, name);
        if (!ResultOk(code)) {
            return failedLogged(log_, kNotFixed, code);
        }
        noteAction(log_, "measurement stopped");
        return std::nullopt;
    }

    // The state the device was found in, as the search would show it; the
    // first try's (or the search's) is kept.
    void noteStateBefore(std::string_view state) {
        if (RunReport* report = log_.runReport(); report != nullptr && report->current() != nullptr &&
                                                  report->current()->stateBefore.empty()) {
            report->current()->stateBefore = std::string(state);
        }
    }

    void markFixed(const std::string& name) {
        for (std::size_t row = 0; row < devices_.rowCount(); ++row) {
            // The cell's text is cut to kNetworkNameReadLimit before the compare, and every
            // matching row is updated, not only the first.
            if (limitedText(devices_.text(row, DeviceColumn::NetworkName), kNetworkNameReadLimit) == name) {
                devices_.setText(row, DeviceColumn::State, kStateOk);
                devices_.setChecked(row, false);
            }
        }
    }

    ActionContext& context_;
    ToolLog& log_;
    std::uint32_t registration_;
    DeviceList& devices_;
    FixMode mode_;
    SelfstartOffer& offer_;
};

// Asks once for the whole pass, sends the reconfiguration command to the given name and reports
// its outcome both in the report's entry for that name and in a message the user confirms.
void offerSelfstart(ActionContext& context, std::uint32_t registration, const std::string& name,
                    const SelfstartOffer& offer) {
    if (!context.questions.askYesNo(selfstartQuestion(offer.alreadyMeasuring), kQuestionCaption)) {
        return;
    }
    const std::int32_t code = ReconfigureCommand(context, registration, name);
    if (RunReport* report = context.log.runReport()) {
        // device() appends an entry for the name if it has none, and later notes go to it.
        report->device(name).actions.push_back(ResultOk(code)         ? "selfstart performed"
                                               : code == kNotMeasuring ? "selfstart sent, no measurement runs"
                                                                       : "selfstart failed");
    }
    if (ResultOk(code)) {
        context.messages.showMessage("Selfstart successfully performed!");
    } else if (code == kNotMeasuring) {
        context.messages.showMessage(
            "No error occurred, but the device is not performing a measurement!\nMaybe the device has no "
            "selfstart "
            "configuration!");
    } else {
        context.messages.showMessage("The selfstart could not be performed!");
    }
}

}  // namespace

// Fixes the pending candidates in order, storing each outcome's result in the candidate; the
// return is only the last device's last code, so an earlier failure neither stops later devices
// nor shows in it.
std::int32_t DeviceFixProcedure(ActionContext& context, std::uint32_t registration,
                                const std::vector<FixCandidate*>& pending, DeviceList& devices,
                                FixMode mode) {
    SelfstartOffer offer;
    DeviceFixer fixer(context, registration, devices, mode, offer);
    std::int32_t lastCode = 0;
    for (FixCandidate* candidate : pending) {
        const DeviceOutcome outcome = fixer.fix(*candidate);
        candidate->result = outcome.result;
        lastCode = outcome.lastCode;
    }
    // The selfstart is offered only after the last device ended OK and some device allowed it, and
    // only to the first pending device's name.
    if (ResultOk(lastCode) && offer.offer && !pending.empty()) {
        offerSelfstart(context, registration, pending.front()->name, offer);
    }
    return lastCode;
}

}  // namespace fixtool
