// ReconfigureCommand: restarts a device's selfstart measurement after a remote
// fix. The tool copies an XML-RPC method call as a command file onto the
// device (the card "/mnt/pcmcia", else "/mnt/intern"), confirms it with a
// marker file, lets the device restart and reads the device's answer from a
// response file.
#ifndef FIXTOOL_RECONFIGURE_COMMAND_H
#define FIXTOOL_RECONFIGURE_COMMAND_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fixtool/action_context.h"

namespace fixtool {

// The command file's text: every line ended by LF, no terminating zero.
inline constexpr std::string_view kReconfigureCommandText =
    "<?xml version=\"1.0\"?>\n"
    "<methodCall>\n"
    "<methodName>XmlRpcCmdReconfigure</methodName>\n"
    "<params>\n"
    "<param>\n"
    "<value>\n"
    "<struct>\n"
    "<member>\n"
    "<name>RequestID</name>\n"
    "<value>Fixwell</value>\n"
    "</member>\n"
    "</struct>\n"
    "</value>\n"
    "</param>\n"
    "</params>\n"
    "</methodCall>\n";

struct CommandFiles {
    const char* command;
    const char* marker;
    const char* response;
};

// The two storages, tried in this order.
inline constexpr std::array<CommandFiles, 2> kCommandFiles = {{
    {"/mnt/pcmcia/xmlrpccmd.call", "/mnt/pcmcia/xmlrpccmd.call.valid", "/mnt/pcmcia/xmlrpccmd.response"},
    {"/mnt/intern/xmlrpccmd.call", "/mnt/intern/xmlrpccmd.call.valid", "/mnt/intern/xmlrpccmd.response"},
}};

// What the device answers while the response file is not there yet.
inline constexpr std::int32_t kResponseMissing = -70;
// The answer was read without error, but no measurement runs.
inline constexpr std::int32_t kNotMeasuring = -134;
// The response is not the expected method response.
inline constexpr std::int32_t kResponseInvalid = KLTCP_ERR_ANSWER;
// The most bytes of a response that are read.
inline constexpr std::size_t kResponseCapacity = 999;

inline constexpr std::uint32_t kRestartPauseMs = 20000;
inline constexpr std::uint32_t kAnswerWaitMs = 50000;
inline constexpr std::uint32_t kRetryPauseMs = 300;

// How the response text reads.
struct SelfstartResponse {
    enum class Kind {
        Invalid,      // not a struct value with a "Result" member
        Result,       // `result` holds the integer "Result"
        XmlRpcError,  // the value library raised an error: `errorText` and `result` (its code)
    };
    Kind kind = Kind::Invalid;
    std::int32_t result = 0;
    std::string errorText;
};

// From the text's first "<value>" (the long tag only) up to the character
// before its last "</param>" (without it), one XML-RPC value is read; its
// member "Result" must be an integer.
SelfstartResponse readSelfstartResponse(std::string_view responseText);

// Returns a success code when the measurement runs, kNotMeasuring when the
// device answered without error but does not measure, kResponseInvalid for a
// malformed answer, the value library's code for its error, or the failing
// step's code.
std::int32_t ReconfigureCommand(ActionContext& context, std::uint32_t registration, const std::string& name);

}  // namespace fixtool

#endif
