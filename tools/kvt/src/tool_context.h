// What every kvt command shares: the global options, the exit statuses, the
// failures a command throws, and the output (text on standard output, or one
// JSON document with --json; messages and progress on standard error).
#ifndef KVT_TOOL_CONTEXT_H
#define KVT_TOOL_CONTEXT_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace kvt::tool {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct GlobalOptions {
    bool netbios = false;      // --netbios: the NetBIOS transport instead of TCP/IP
    std::string port = "1200"; // --port: the devices' TCP and UDP port
    bool json = false;         // --json: one JSON document on standard output
};

// A failed step: exit status 1, reported with the library's status code and
// its name (a code of 0 means the tool itself found the fault).
class Failure : public std::runtime_error {
  public:
    Failure(std::string message, int32_t code) : std::runtime_error(std::move(message)), code_(code) {}
    int32_t code() const noexcept { return code_; }

  private:
    int32_t code_;
};

// Arguments that do not make sense: the usage message and exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws Failure("WHAT: ...") when `status` is an error of the libraries
// (below 0 and above -10000); returns it otherwise.
int32_t check(int32_t status, const std::string& what);

// "-3268 (KLTCP_ERR_UNRESOLVED)"
std::string describeStatus(int32_t status);

class Output {
  public:
    explicit Output(const GlobalOptions& options, std::string command);

    bool json() const noexcept { return json_; }
    // A line of the human-readable result (standard output; not with --json).
    void text(const std::string& line);
    // The result's fields for --json.
    nlohmann::json& document() { return document_; }
    // A message for the user on standard error, in both modes.
    static void note(const std::string& line);

    // Ends the command: with --json prints the document (with "ok" and, on a
    // failure, "error"); returns the exit status.
    int succeed();
    int fail(const Failure& failure);

  private:
    void printDocument();

    bool json_;
    std::string command_;
    nlohmann::json document_ = nlohmann::json::object();
};

}  // namespace kvt::tool

#endif
