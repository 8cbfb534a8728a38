/*
 * Implements the shared error check and output. check turns library error codes into a Failure,
 * and Output prints text lines unless --json is set. succeed and fail end a command by printing
 * the JSON document once and returning the exit status.
 */
#include "tool_context.h"

#include <cstdio>

#include "status_names.h"

namespace kvt::tool {

int32_t check(int32_t status, const std::string& what) {
    // Codes from -1 to -9999 count as errors. 0, positive results and -10000 or lower pass
    // through, so -3268 throws and 5 is returned.
    if (status < 0 && status > -10000) throw Failure(what, status);
    return status;
}

std::string describeStatus(int32_t status) {
    return std::to_string(status) + " (" + statusName(status) + ")";
}

Output::Output(const GlobalOptions& options, std::string command)
    : json_(options.json), command_(std::move(command)) {}

void Output::text(const std::string& line) {
    if (json_) return;
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void Output::note(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

int Output::succeed() {
    if (json_) {
        document_["ok"] = true;
        printDocument();
    }
    std::fflush(stdout);
    return kExitOk;
}

int Output::fail(const Failure& failure) {
    std::string message = "kvt " + command_ + ": " + failure.what();
    // A code of 0 gets no status suffix, and its JSON name is an empty string.
    if (failure.code() != 0) message += ": " + describeStatus(failure.code());
    note(message);
    if (json_) {
        document_["ok"] = false;
        document_["error"] = {{"code", failure.code()},
                              {"name", failure.code() != 0 ? statusName(failure.code()) : ""},
                              {"message", failure.what()}};
        printDocument();
    }
    std::fflush(stdout);
    return kExitFailed;
}

void Output::printDocument() {
    // Set at print time, so it replaces any "command" field that a command wrote itself.
    document_["command"] = command_;
    // Texts from devices are 8-bit; invalid UTF-8 is replaced, never thrown on.
    const std::string text = document_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace kvt::tool
