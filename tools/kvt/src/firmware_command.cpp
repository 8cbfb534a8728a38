// kvt firmware NAME FILE [--kind N] [--verify-only]: uploads new device
// software and verifies it against the file.
#include <netvan20.h>

#include <fstream>
#include <memory>

#include "background_call.h"
#include "commands.h"
#include "device_link.h"
#include "numbers.h"

namespace kvt::tool {
namespace {

// kind stays text until updateFirmware parses it, so a bad --kind is reported by parseNumber with
// the range of allowed kinds.
struct FirmwareArguments {
    std::string name;
    std::string file;
    std::string kind = "4";
    bool verifyOnly = false;
};

// The file the device link sends for program kinds 5 to 10: the one beside
// FILE with the extension ".fw".
std::string uploadedFile(const std::string& file, uint16_t kind) {
    // Kind 4 sends FILE itself. Other kinds swap the extension after the last '/': "fw/zorf.tgz"
    // gives "fw/zorf.fw", and "v1.2/pkg" gives "v1.2/pkg.fw", because a dot before the last slash
    // does not count.
    if (kind == KLTCP_PROGRAM_KLIFPC1) return file;
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? file.substr(0, dot) : file) + ".fw";
}

// The text depends on kind because the two kinds leave different files on the device when an
// upload stops midway; it is used both on Ctrl-C and in the failure message.
std::string stateAfterCutUpload(uint16_t kind, const std::string& name) {
    if (kind == KLTCP_PROGRAM_KLIFPC1)
        return "the upload to " + name +
               " was cut: \\klifpc1.exe may be incomplete and \\klifpc1.chk may still hold the checksum of the "
               "program before, so the device should refuse to install it; its installed program is unchanged. Run "
               "kvt firmware again.";
    return "the upload to " + name +
           " was cut: /var/tmp/zorf.tgz (and /var/tmp/zorf.fw with a service pack) may be incomplete; nothing of it "
           "is installed until an upload completes. Run kvt firmware again.";
}

void updateFirmware(const GlobalOptions& options, const FirmwareArguments& arguments, Output& out) {
    // The kind is checked before any file or network call; values outside 4
    // (KLTCP_PROGRAM_KLIFPC1) to KLTCP_PROGRAM_PACKAGE_LAST fail here.
    const auto kind = static_cast<uint16_t>(
        parseNumber(arguments.kind, "--kind", KLTCP_PROGRAM_KLIFPC1, KLTCP_PROGRAM_PACKAGE_LAST));
    // Missing files are told before the device is touched.
    for (const std::string& file : {arguments.file, uploadedFile(arguments.file, kind)})
        if (!std::ifstream(file, std::ios::binary)) throw Failure(file + " cannot be opened", KLTCP_ERR_FILEOPEN);
    // The network is set up only after both files have been opened.
    NetworkRegistration network(options);
    DeviceSession session(network, arguments.name);
    nlohmann::json& doc = out.document();
    doc["device"] = arguments.name;
    doc["file"] = arguments.file;
    doc["kind"] = kind;
    // Preset, so that the document still holds false for "updated" if the update throws.
    doc["updated"] = false;
    if (!arguments.verifyOnly) {
        const int32_t updated = runInBackground(
            "updating " + arguments.name,
            [&] { return Ether_FirmwareUpdate(session.handle(), kind, arguments.file.c_str()); },
            stateAfterCutUpload(kind, arguments.name));
        if (updated != 0) {
            throw Failure("the update of " + arguments.name + " failed (" + stateAfterCutUpload(kind, arguments.name) +
                              ")",
                          updated);
        }
        doc["updated"] = true;
        out.text(uploadedFile(arguments.file, kind) + " uploaded to " + arguments.name);
    }
    // The text shown if verification is interrupted: with --verify-only nothing was sent, and
    // otherwise the upload had already finished.
    const std::string untouched = arguments.verifyOnly ? "nothing on the device was changed"
                                                       : "the upload was complete; its verification was stopped";
    // Verification runs in both modes, after a successful upload or as the only step.
    const int32_t verified = runInBackground(
        "verifying", [&] { return Ether_Verify(session.handle(), kind, arguments.file.c_str()); }, untouched);
    // Set before the failure is thrown, so a mismatch still records "verified": false.
    doc["verified"] = verified == 0;
    if (verified != 0) throw Failure(arguments.name + " does not match " + arguments.file, verified);
    out.text(arguments.name + " matches " + arguments.file);
}

}  // namespace

void addFirmwareCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands) {
    auto arguments = std::make_shared<FirmwareArguments>();
    CLI::App* command = app.add_subcommand("firmware", "Update the device's software and verify it");
    command->add_option("NAME", arguments->name, "Device name or dotted IP address")->required();
    command->add_option("FILE", arguments->file, "The new program file")->required();
    command->add_option("--kind", arguments->kind,
                        "Program kind: 4 the PC-interface program (default), 5 to 10 the main software package");
    command->add_flag("--verify-only", arguments->verifyOnly, "Only compare the device with FILE");
    command->footer(
        "Kind 4 sends FILE as \\klifpc1.exe with its checksum file; kinds 5 to 10 send the\n"
        "file beside FILE with the extension .fw (and a newer service pack lying beside\n"
        "it). The device installs what it receives by itself. Afterwards the installed\n"
        "version and contents are compared with FILE (the only step of --verify-only).\n"
        "Ctrl-C during the upload tells what the device was left with.");
    commands.push_back({command, [&options, arguments](Output& out) { updateFirmware(options, *arguments, out); }});
}

}  // namespace kvt::tool
