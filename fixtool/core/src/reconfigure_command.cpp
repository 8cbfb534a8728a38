// ReconfigureCommand: the command file sent and confirmed, the device's
// restart awaited, its response read and its state word checked.
#include "fixtool/reconfigure_command.h"

#include <algorithm>

#include "device_connection.h"
#include "device_status.h"
#include "elapsed.h"
#include "fixtool/device_words.h"
#include "fixtool/result_ok.h"
#include "log_steps.h"

namespace fixtool {
namespace {

constexpr std::uint32_t kAfterAnswerPauseMs = 50;
constexpr std::string_view kNoConnection = "Connection to device could not be established: ";
constexpr std::string_view kResponseUnreadable = "Response could not be read: ";
constexpr std::string_view kNoAcknowledge = "Device does not acknowledge the command!\n";

// Any code that ResultOk rejects counts as a failure and ends the current stage.
bool inErrorRange(std::int32_t code) {
    return !ResultOk(code);
}

// Carries one reconfiguration of one device: the connection, the kCommandFiles entry in use, and
// the response buffer. run calls the three stages in order and stops at the first failure.
class Reconfiguration {
  public:
    Reconfiguration(ActionContext& context, std::uint32_t registration, const std::string& name)
        : context_(context),
          log_(context.log),
          registration_(registration),
          name_(name),
          connection_(context.link) {}

    std::int32_t run() {
        std::int32_t code = sendCommand();
        if (inErrorRange(code)) {
            return code;
        }
        code = awaitResponse();
        if (inErrorRange(code)) {
            return code;
        }
        // The response is read once more after the pause that ends awaitResponse, and this second
        // read is the one judged.
        code = readFile(files().response);
        if (inErrorRange(code)) {
            logCode(log_, kResponseUnreadable, code);
            return code;
        }
        // Only the received_ bytes count, so older buffer contents past them are not seen.
        return judgeResponse(std::string_view(buffer_.data(), received_));
    }

  private:
    // index_ picks the command, marker and response paths. It only grows, so once sendCommand
    // moves to a later entry, the later stages use that entry too.
    const CommandFiles& files() const { return kCommandFiles[index_]; }

    // Reads the device file into the buffer; the text is the bytes received.
    std::int32_t readFile(const char* path) {
        std::uint32_t received = 0;
        const std::int32_t code = context_.link.readFile(
            connection_.handle(), path, 0, std::span<char>(buffer_.data(), kResponseCapacity), received);
        // A failed read leaves an empty text, and the count is capped at the buffer's capacity in
        // case the link reports more.
        received_ = inErrorRange(code) ? 0 : std::min<std::size_t>(received, kResponseCapacity);
        return code;
    }

    std::int32_t readStateWord(std::uint16_t& state) {
        return fixtool::readStateWord(context_, connection_.handle(), state);
    }
    // The state word read for its result only.
    std::int32_t readStateWord() {
        std::uint16_t state = 0;
        return readStateWord(state);
    }

    // Steps 1 to 6: the command file on the card, or in the internal storage
    // when the card does not keep it, then the marker file; the connection
    // is closed and the device given time to restart.
    std::int32_t sendCommand() {
        // Each pass tries one kCommandFiles entry over a fresh connection: the command file is
        // written and read back, and only a successful read-back ends the loop.
        for (;;) {
            std::int32_t code = connection_.open(registration_, name_, context_.portText);
            if (inErrorRange(code)) {
                logCode(log_, kNoConnection, code);
                return code;
            }
            // The state word is read for its result only; a failure here ends the command without
            // trying another entry.
            code = readStateWord();
            if (inErrorRange(code)) {
                return code;
            }
            code = context_.link.writeFile(connection_.handle(), kReconfigureCommandText, files().command);
            if (inErrorRange(code)) {
                logCode(log_, "Command file could not be copied to device: ", code);
                return code;
            }
            code = readFile(files().command);
            if (!inErrorRange(code)) {
                break;
            }
            // When the read-back fails and another entry is left, the connection is closed and the
            // next paths are tried. After the last entry, the failure is returned.
            if (index_ + 1 < kCommandFiles.size()) {
                connection_.close();
                ++index_;
                continue;
            }
            logText(log_, "Command file could not be copied to device!\n");
            return code;
        }
        const std::int32_t code = context_.link.writeFile(
            connection_.handle(), kReconfigureCommandText.substr(0, 1), files().marker);
        if (inErrorRange(code)) {
            logCode(log_, "Command file could not be confirmed: ", code);
            return code;
        }
        connection_.close();
        logText(log_, "Command issued, waiting at least 20s for the device to restart.\n");
        // The connection is closed before the pause, so the restarted device is met with a new
        // one.
        context_.clock.sleep(kRestartPauseMs);
        return code;
    }

    // Steps 7 to 10: connected again, the response file awaited.
    std::int32_t awaitResponse() {
        // One stopwatch covers reconnecting, the state read and the response wait, so
        // kAnswerWaitMs bounds all three together.
        const Stopwatch stopwatch(context_.clock);
        std::int32_t code = 0;
        for (;;) {
            code = connection_.open(registration_, name_, context_.portText);
            if (!inErrorRange(code)) {
                break;
            }
            // The pause comes before the time check, so the last attempt may end up to
            // kRetryPauseMs past the limit.
            context_.clock.sleep(kRetryPauseMs);
            if (stopwatch.elapsedMs() >= kAnswerWaitMs) {
                logCode(log_, kNoConnection, code);
                return code;
            }
        }
        code = readStateWord();
        if (inErrorRange(code)) {
            return code;
        }
        // Even with a connection, the response is not awaited if the limit has already passed.
        if (stopwatch.elapsedMs() >= kAnswerWaitMs) {
            logText(log_, kNoAcknowledge);
            return kResponseMissing;
        }
        for (;;) {
            code = readFile(files().response);
            // Only kResponseMissing keeps the loop going; any other failure leaves it and is
            // logged below as unreadable.
            if (code != kResponseMissing) {
                break;
            }
            context_.clock.sleep(kRetryPauseMs);
            if (stopwatch.elapsedMs() >= kAnswerWaitMs) {
                logText(log_, kNoAcknowledge);
                return kResponseMissing;
            }
        }
        if (inErrorRange(code)) {
            logCode(log_, kResponseUnreadable, code);
            return code;
        }
        context_.clock.sleep(kAfterAnswerPauseMs);
        return code;
    }

    // Steps 12 to 16.
    std::int32_t judgeResponse(std::string_view text) {
        const SelfstartResponse response = readSelfstartResponse(text);
        switch (response.kind) {
            case SelfstartResponse::Kind::Invalid:
                logText(log_, "The format of the response is invalid!\n");
                return kResponseInvalid;
            case SelfstartResponse::Kind::XmlRpcError:
                logCode(log_, response.errorText, response.result);
                // A parse error whose code ResultOk accepts is still reported as kResponseInvalid,
                // so the caller never sees success here.
                return inErrorRange(response.result) ? response.result : kResponseInvalid;
            case SelfstartResponse::Kind::Result:
                break;
        }
        if (inErrorRange(response.result)) {
            logCode(log_, "Start of measurement failed: ", response.result);
            return response.result;
        }
        // A successful result is checked against the state word, and only kStateMeasuring counts
        // as a started selfstart.
        std::uint16_t state = 0;
        const std::int32_t code = readStateWord(state);
        if (inErrorRange(code)) {
            return code;
        }
        if (state != kStateMeasuring) {
            logText(log_, "No error occurred, but the device is not performing a measurement!\n");
            logText(log_, "Maybe the device has no selfstart configuration!\n");
            return kNotMeasuring;
        }
        logText(log_, "Selfstart successfully performed!\n");
        return code;
    }

    ActionContext& context_;
    ToolLog& log_;
    std::uint32_t registration_;
    // The caller's name is held by reference; this object lives only inside the ReconfigureCommand
    // call, while the name outlives it.
    const std::string& name_;
    DeviceConnection connection_;
    std::size_t index_ = 0;
    // The response with room for its terminator behind the bytes read.
    std::array<char, kResponseCapacity + 1> buffer_{};
    std::size_t received_ = 0;
};

}  // namespace

std::int32_t ReconfigureCommand(ActionContext& context, std::uint32_t registration, const std::string& name) {
    return Reconfiguration(context, registration, name).run();
}

}  // namespace fixtool
