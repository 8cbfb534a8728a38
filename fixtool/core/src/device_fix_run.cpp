// DeviceFixRun: the fix of selected devices and the remote fix, each with up
// to five tries and a pass/fail summary.
#include <deque>

#include "fixtool/device_fix.h"
#include "fixtool/device_states.h"
#include "fixtool/result_ok.h"
#include "flash_recovery.h"
#include "log_steps.h"
#include "registration.h"
#include "text_cut.h"

namespace fixtool {
namespace {

// Candidates keep their addresses while the pending list refers to them.
using Candidates = std::deque<FixCandidate>;

// The run's end for one device in the run report (if any); a failure that
// logged no code of its own gets the text of the tool's code.
void noteOutcome(ToolLog& log, const FixCandidate& candidate) {
    RunReport* report = log.runReport();
    if (report == nullptr) {
        return;
    }
    DeviceReport& entry = report->device(candidate.name);
    entry.outcome = candidate.result == 0 ? "pass" : "fail";
    if (candidate.result == 0) {
        entry.failureCode = 0;
        entry.failureText.clear();
        return;
    }
    if (entry.failureCode != candidate.result || entry.failureText.empty()) {
        entry.failureText = std::string(toolCodeText(candidate.result));
    }
    entry.failureCode = candidate.result;
}

FixSummary writeSummary(ToolLog& log, const Candidates& candidates) {
    logSeparator(log);
    FixSummary summary;
    for (const FixCandidate& candidate : candidates) {
        const bool passed = candidate.result == 0;
        log.beginMessage().append(summaryLine(candidate)).write();
        noteOutcome(log, candidate);
        ++(passed ? summary.passed : summary.failed);
    }
    log.beginMessage()
        .appendFormat("pass: %i, fail: %i!\n\n", static_cast<int>(summary.passed),
                      static_cast<int>(summary.failed))
        .write();
    return summary;
}

// Without a registration no device was tried: each one failed with its code.
void failAll(Candidates& candidates, std::int32_t code) {
    for (FixCandidate& candidate : candidates) {
        candidate.result = code;
    }
}

// The last step for the devices whose tries all failed.
void leaveFailedWhole(ActionContext& context, std::uint32_t registration, Candidates& candidates) {
    for (FixCandidate& candidate : candidates) {
        if (candidate.result != 0) {
            LeaveWholeImage(context, registration, candidate);
        }
    }
}

std::vector<FixCandidate*> allOf(Candidates& candidates) {
    std::vector<FixCandidate*> pending;
    for (FixCandidate& candidate : candidates) {
        pending.push_back(&candidate);
    }
    return pending;
}

void runSelectedTries(ActionContext& context, std::uint32_t registration, Candidates& candidates,
                      DeviceList& devices) {
    std::vector<FixCandidate*> pending = allOf(candidates);
    for (unsigned attempt = 1;; ++attempt) {
        if (pending.empty()) {
            logText(context.log, "All devices successfully fixed!\n");
            return;
        }
        logSeparator(context.log);
        context.log.beginMessage()
            .appendFormat("Try: %u, device count: %u!\n", attempt, static_cast<unsigned>(pending.size()))
            .write();
        DeviceFixProcedure(context, registration, pending, devices, FixMode::Selected);
        pending.clear();
        if (attempt == kMaxTries) {
            return;
        }
        for (FixCandidate& candidate : candidates) {
            if (candidate.result != 0) {
                candidate.result = 0;
                pending.push_back(&candidate);
            }
        }
    }
}

void runRemoteTries(ActionContext& context, std::uint32_t registration, FixCandidate& candidate,
                    DeviceList& devices) {
    std::vector<FixCandidate*> pending{&candidate};
    bool reportSuccess = true;
    for (unsigned attempt = 1;; ++attempt) {
        if (pending.empty()) {
            if (reportSuccess) {
                logText(context.log, "Device successfully fixed!\n");
            }
            return;
        }
        logSeparator(context.log);
        context.log.beginMessage().appendFormat("Try: %u\n", attempt).write();
        DeviceFixProcedure(context, registration, pending, devices, FixMode::Remote);
        pending.clear();
        if (attempt == kMaxTries) {
            return;
        }
        if (candidate.result == kStopRefused) {
            reportSuccess = false;
        } else if (candidate.result == kNotAffected) {
            candidate.result = 0;
        } else if (candidate.result != 0) {
            candidate.result = 0;
            pending.push_back(&candidate);
        }
    }
}

}  // namespace

std::string_view toolCodeText(std::int32_t code) {
    switch (code) {
        case kNotAffected:
            return "Device or interface type is not affected";
        case kInUseByOtherPc:
            return "Device is connected to another PC";
        case kStopRefused:
            return "Device is running a measurement and it was not stopped";
        case kMeasurementRunning:
            return "Device is running a measurement";
        case kVersionUnreadable:
            return "Firmware version could not be read";
        default:
            return "failed";
    }
}

FixSummary DeviceFixRunSelected(ActionContext& context, DeviceList& devices) {
    logText(context.log, "Start fixing devices!\n");
    Candidates candidates;
    for (std::size_t row = 0; row < devices.rowCount(); ++row) {
        if (devices.isChecked(row)) {
            const auto name =
                limitedText(devices.text(row, DeviceColumn::NetworkName), kNetworkNameReadLimit);
            candidates.push_back({name.value_or(std::string()), 0});
        }
    }
    context.log.beginMessage()
        .appendFormat("Device count: %u!\n", static_cast<unsigned>(candidates.size()))
        .write();
    if (candidates.empty()) {
        logSeparator(context.log);
        return {};
    }
    std::uint32_t registration = kNoHandle;
    const std::int32_t code = registerForAction(context, registration);
    if (ResultOk(code)) {
        runSelectedTries(context, registration, candidates, devices);
        leaveFailedWhole(context, registration, candidates);
        context.link.unregisterFromNet(registration);
    } else {
        failAll(candidates, code);
    }
    return writeSummary(context.log, candidates);
}

FixSummary DeviceFixRunRemote(ActionContext& context, std::string_view nameOrAddress, DeviceList& devices) {
    logNamed(context.log, "Start fixing remote device ", nameOrAddress, "!\n");
    Candidates candidates{{std::string(nameOrAddress), 0}};
    std::uint32_t registration = kNoHandle;
    const std::int32_t code = registerForAction(context, registration);
    if (ResultOk(code)) {
        runRemoteTries(context, registration, candidates.front(), devices);
        leaveFailedWhole(context, registration, candidates);
        context.link.unregisterFromNet(registration);
    } else {
        failAll(candidates, code);
    }
    const FixSummary summary = writeSummary(context.log, candidates);
    context.log.closeToolLog();
    return summary;
}

}  // namespace fixtool
