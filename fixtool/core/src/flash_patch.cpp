// FlashPatch: part A patches the program image in flash, part B the program
// loaded in the processor, which is halted for it and restarted afterwards
// whatever happens between the halt and the restart.
#include "fixtool/flash_patch.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "device_status.h"
#include "elapsed.h"
#include "fixtool/device_words.h"
#include "fixtool/flash_backup.h"
#include "fixtool/fix_pattern.h"
#include "fixtool/pattern_search.h"
#include "fixtool/result_ok.h"
#include "log_steps.h"

namespace fixtool {
namespace {

constexpr std::uint32_t kFlashWriteMode = 2;  // the block write the device acknowledges
constexpr std::uint32_t kRestartPollMs = 100;

constexpr std::string_view kReadFailed = "Firmware could not be read: ";
constexpr std::string_view kCommunicationFailed = "Communication failed: ";

bool isFailure(std::int32_t code) {
    return !ResultOk(code);
}

// Keeps the image read before the first erase and writes its backup file.
// 0, or the failure (the sector is then not erased).
std::int32_t keepOriginal(ActionContext& context, FlashCopy& copy, const std::string& networkName,
                          const std::vector<std::uint16_t>& asRead) {
    std::string path;
    const std::int32_t code = backUpProgramImage(context.log, networkName, asRead, path);
    if (code == 0) {
        copy.original = asRead;
        copy.backupPath = path;
    }
    return code;
}

// The patched image from the copy, after an erase or write of an earlier try failed.
std::int32_t rewritePatched(ActionContext& context, std::uint32_t connection, FlashCopy& copy) {
    logText(context.log, "Flash is not whole, writing the patched image again from the copy!\n");
    const std::int32_t code = WriteProgramImage(context, connection, copy.patched);
    copy.flash = code == 0 ? FlashCopy::Content::Patched : FlashCopy::Content::Unknown;
    return code;
}

// Part A. 0 when the flash holds the fixed program (now or already) or the
// pattern is not there; else the failure.
std::int32_t patchFlash(ActionContext& context, std::uint32_t connection, FlashCopy& copy,
                        const std::string& networkName) {
    if (copy.flash == FlashCopy::Content::Unknown) {
        return rewritePatched(context, connection, copy);
    }
    std::vector<std::uint16_t> image(kProgramImageWords, 0);
    std::int32_t code = context.link.readBlock(connection, kProgramSectorAddress, image);
    if (code != 0) {
        logCode(context.log, kReadFailed, code);
        return code;
    }
    const std::vector<std::uint16_t> asRead = image;  // the search patches `image` in place
    const BlockImageSearch search = searchBlockImage(image, BlockLayout::Flash);
    if (search.code != 0) {
        return search.code;
    }
    if (!search.found || search.alreadyPatched) {
        return 0;
    }
    if (!copy.kept()) {
        code = keepOriginal(context, copy, networkName, asRead);
        if (code != 0) {
            return code;
        }
    }
    copy.patched = image;
    copy.flash = FlashCopy::Content::Unknown;  // from the erase on, until verified
    code = WriteProgramImage(context, connection, image);
    if (code == 0) {
        copy.flash = FlashCopy::Content::Patched;
    }
    return code;
}

// The words that tell the device's program it was halted, in this order. The
// first failure is logged and returned.
std::int32_t writeHaltMarks(ActionContext& context, std::uint32_t connection) {
    const std::array<std::pair<std::uint32_t, std::uint16_t>, 3> marks = {{
        {kStateWordAddress, kMarkerWord},
        {kHaltStatusAddress, kMarkerWord},
        {kCommandWordAddress, 0},
    }};
    for (const auto& [address, value] : marks) {
        const std::int32_t code = context.link.writeValue(connection, address, value);
        if (!ResultOk(code)) {
            logCode(context.log, kCommunicationFailed, code);
            return code;
        }
    }
    return 0;
}

// Part B on the halted processor: the halt marks and the loaded program.
std::int32_t patchLoadedProgram(ActionContext& context, std::uint32_t connection) {
    std::int32_t code = writeHaltMarks(context, connection);
    if (isFailure(code)) {
        return code;
    }
    std::vector<std::uint16_t> program(kProgramImageWords, 0);
    code = context.link.readBlock(connection, kLoadedProgramAddress, program);
    if (code != 0) {
        logCode(context.log, kReadFailed, code);
        return code;
    }
    const LinearSearch search = searchLinear(program);
    if (!search.found || search.alreadyPatched) {
        return 0;
    }
    const auto address = static_cast<std::uint32_t>(kLoadedProgramAddress + search.patchIndex);
    code = context.link.writeValue(connection, address, kFixedWord);
    if (!ResultOk(code)) {
        logCode(context.log, kCommunicationFailed, code);
        return code;
    }
    logText(context.log, "Firmware written to RAM, trying to verify!\n");
    std::uint16_t written = 0;
    code = context.link.readValue(connection, address, written);
    if (!ResultOk(code)) {
        logCode(context.log, kCommunicationFailed, code);
        return code;
    }
    if (written != kFixedWord) {
        logText(context.log, "Verification failed!\n");
        return kProgramVerifyFailed;
    }
    logText(context.log, "Verification succeeded!\n");
    return code;
}

// Halts the processor again after a restart that did not complete.
std::int32_t haltAgain(ActionContext& context, std::uint32_t connection) {
    const std::int32_t code = context.link.writeValue(connection, kHaltRequestAddress, kHaltCode);
    if (!ResultOk(code)) {
        logCode(context.log, kCommunicationFailed, code);
        return code;
    }
    return writeHaltMarks(context, connection);
}

// The restart request, then up to 10 s for the state word to return to 0.
}  // namespace

std::int32_t RestartProcessor(ActionContext& context, std::uint32_t connection) {
    std::int32_t code = context.link.writeValue(connection, kRestartRequestAddress, kHaltCode);
    if (!ResultOk(code)) {
        logCode(context.log, kCommunicationFailed, code);
        return code;
    }
    const Stopwatch stopwatch(context.clock);
    while (stopwatch.elapsedMs() < kRestartWaitMs) {
        std::uint16_t state = 0;
        code = readStateWord(context, connection, state);
        if (!ResultOk(code)) {
            return code;
        }
        if (state == 0) {
            logText(context.log, "Firmware restarted!\n");
            return code;
        }
        context.clock.sleep(kRestartPollMs);
    }
    code = haltAgain(context, connection);
    if (isFailure(code)) {
        return code;
    }
    // The processor is left halted: the device is not measuring-ready, so the
    // patch must not count as done.
    logCode(context.log, "Firmware could not be restarted: ", kRestartTimeout);
    return kRestartTimeout;
}

namespace {

// A restart over a new connection, as the one in use may be lost.
std::int32_t restartOverNewConnection(ActionContext& context, std::uint32_t& connection,
                                      const Reconnect& reconnect, std::int32_t lostWith) {
    if (!reconnect) {
        return lostWith;
    }
    const std::int32_t code = reconnect(connection);
    if (!ResultOk(code)) {
        logCode(context.log, "Connection to device could not be established: ", code);
        return code;
    }
    logText(context.log, "Restarting the processor over a new connection!\n");
    return RestartProcessor(context, connection);
}

}  // namespace

std::int32_t WriteProgramImage(ActionContext& context, std::uint32_t connection,
                               std::span<const std::uint16_t> image) {
    std::int32_t code = EraseProgramSector(context, connection);
    if (code != 0) {
        logCode(context.log, "Firmware could not be erased: ", code);
        return code;
    }
    code = context.link.writeBlock(connection, kProgramSectorAddress, image, kFlashWriteMode);
    if (code != 0) {
        logCode(context.log, "Firmware could not be written: ", code);
        return code;
    }
    logText(context.log, "Firmware written to flash, trying to verify!\n");
    std::vector<std::uint16_t> written(image.size(), 0);
    code = context.link.readBlock(connection, kProgramSectorAddress, written);
    if (code != 0) {
        logCode(context.log, kReadFailed, code);
        return code;
    }
    if (!std::equal(written.begin(), written.end(), image.begin(), image.end())) {
        logText(context.log, "Verification failed!\n");
        return kFlashVerifyFailed;
    }
    logText(context.log, "Verification succeeded!\n");
    return 0;
}

std::int32_t FlashPatch(ActionContext& context, std::uint32_t& connection, FlashCopy& copy,
                        const std::string& networkName, const Reconnect& reconnect) {
    std::int32_t code = patchFlash(context, connection, copy, networkName);
    if (code != 0) {
        return code;
    }
    // From the halt request on the processor counts as halted: a request whose
    // answer was lost may have been taken.
    copy.halted = true;
    copy.loadedUnconfirmed = true;
    code = context.link.writeValue(connection, kHaltRequestAddress, kHaltCode);
    if (!ResultOk(code)) {
        logCode(context.log, kCommunicationFailed, code);
        if (ResultOk(restartOverNewConnection(context, connection, reconnect, code))) {
            copy.halted = false;
        }
        return code;
    }
    const std::int32_t patchCode = patchLoadedProgram(context, connection);
    std::int32_t restartCode = RestartProcessor(context, connection);
    if (!ResultOk(restartCode) && restartCode != kRestartTimeout && reconnect) {
        restartCode = restartOverNewConnection(context, connection, reconnect, restartCode);
    }
    copy.halted = !ResultOk(restartCode);
    code = isFailure(patchCode) ? patchCode : restartCode;
    copy.loadedUnconfirmed = !ResultOk(code);
    return code;
}

std::int32_t FlashPatch(ActionContext& context, std::uint32_t connection) {
    FlashCopy copy;
    return FlashPatch(context, connection, copy, "device", Reconnect());
}

}  // namespace fixtool
