// kvt password NAME [--remember]: asks for the device password without echo,
// checks it by opening a session (the log-in answers the device's challenge),
// and with --remember keeps its digest in the device's stored settings for
// later runs. The password itself is never shown, logged or stored.
#include <kvt/terminal.h>
#include <netvan20.h>

#include <array>
#include <cerrno>
#include <memory>

#include "background_call.h"
#include "commands.h"
#include "device_link.h"

namespace kvt::tool {
namespace {

// The longest password the library makes a digest of.
constexpr size_t kMaxPassword = 128;

struct PasswordArguments {
    std::string name;
    bool remember = false;
};

// The typed password in a buffer that is wiped when it ends.
class SecretBuffer {
  public:
    ~SecretBuffer() { kvt_secure_wipe(buffer_.data(), buffer_.size()); }
    char* data() { return buffer_.data(); }
    size_t size() const { return buffer_.size(); }

  private:
    std::array<char, kMaxPassword + 2> buffer_{};
};

void askPassword(SecretBuffer& secret, const std::string& name) {
    catchInterrupts();
    std::fflush(stderr);
    const std::string prompt = "Password for " + name + ": ";
    const long length = kvt_terminal_read_secret(0, prompt.c_str(), secret.data(), secret.size());
    if (length == -EINTR) endInterrupted("no password was set");
    if (length == -EMSGSIZE)
        throw Failure("the password is longer than " + std::to_string(kMaxPassword) + " bytes", KLTCP_ERR_RANGE);
    if (length < 0) throw Failure("no password was read", KLTCP_ERR_NULLARG);
}

void setPassword(const GlobalOptions& options, const PasswordArguments& arguments, Output& out) {
    SecretBuffer secret;
    askPassword(secret, arguments.name);
    NetworkRegistration network(options);
    // The check logs in with the password's digest, for this process only;
    // only a password the device accepts reaches the stored settings.
    check(Ether_SetDevicePassword(arguments.name.c_str(), secret.data(), 0), "the password was not taken");
    {
        DeviceSession session(network, arguments.name);
    }
    if (arguments.remember)
        check(Ether_SetDevicePassword(arguments.name.c_str(), secret.data(), 1), "the password was not stored");
    out.document()["device"] = arguments.name;
    out.document()["accepted"] = true;
    out.document()["remembered"] = arguments.remember;
    out.text(arguments.name + " accepted the password" +
             (arguments.remember ? "; it is remembered for later sessions" : ""));
}

}  // namespace

void addPasswordCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands) {
    auto arguments = std::make_shared<PasswordArguments>();
    CLI::App* command = app.add_subcommand("password", "Check a device password and optionally remember it");
    command->add_option("NAME", arguments->name, "Device name (as later commands name the device)")->required();
    command->add_flag("--remember", arguments->remember,
                      "Keep the password's digest in the device's stored settings, so that later\n"
                      "sessions log in with it");
    command->footer(
        "Asks for the password on the terminal without echo (or reads one line from\n"
        "standard input when that is not a terminal), then opens a session, whose\n"
        "log-in answers the device's challenge with it (a device that asks for no\n"
        "log-in accepts any). Only a password the device accepts is remembered, as a\n"
        "digest; the password is never shown, logged or stored in the clear.");
    commands.push_back({command, [&options, arguments](Output& out) { setPassword(options, *arguments, out); }});
}

}  // namespace kvt::tool
