// FlashPatch: part A patches the program image in flash, part B the program
// loaded in the processor, which is halted for it and restarted afterwards
// whatever happens between the halt and the restart.
#include "fixtool/flash_patch.h"

#include <vector>

#include "device_status.h"
#include "elapsed.h"
#include "fixtool/device_words.h"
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

// Part A. 0 when the flash holds the fixed program (now or already) or the
// pattern is not there; else the failure.
std::int32_t patchFlash(ActionContext& context, std::uint32_t connection) {
    std::vector<std::uint16_t> image(kProgramImageWords, 0);
    std::int32_t code = context.link.readBlock(connection, kProgramSectorAddress, image);
    if (code != 0) {
        logCode(context.log, kReadFailed, code);
        return code;
    }
    const BlockImageSearch search = searchBlockImage(image, BlockLayout::Flash);
    if (search.code != 0) {
        return search.code;
    }
    if (!search.found || search.alreadyPatched) {
        return 0;
    }
    code = EraseProgramSector(context, connection);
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
    std::vector<std::uint16_t> written(kProgramImageWords, 0);
    code = context.link.readBlock(connection, kProgramSectorAddress, written);
    if (code != 0) {
        logCode(context.log, kReadFailed, code);
        return code;
    }
    if (written != image) {
        logText(context.log, "Verification failed!\n");
        return kFlashVerifyFailed;
    }
    logText(context.log, "Verification succeeded!\n");
    return 0;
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
std::int32_t restartProcessor(ActionContext& context, std::uint32_t connection) {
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

}  // namespace

std::int32_t FlashPatch(ActionContext& context, std::uint32_t connection) {
    std::int32_t code = patchFlash(context, connection);
    if (code != 0) {
        return code;
    }
    code = context.link.writeValue(connection, kHaltRequestAddress, kHaltCode);
    if (!ResultOk(code)) {
        logCode(context.log, kCommunicationFailed, code);
        return code;
    }
    const std::int32_t patchCode = patchLoadedProgram(context, connection);
    const std::int32_t restartCode = restartProcessor(context, connection);
    return isFailure(patchCode) ? patchCode : restartCode;
}

}  // namespace fixtool
