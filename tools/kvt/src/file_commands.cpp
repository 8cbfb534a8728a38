// kvt get NAME DEVICE-PATH [LOCAL] and kvt put NAME LOCAL DEVICE-PATH: files
// between this PC and a device. A put is read back and compared, since the
// device does not acknowledge file writes.
#include <kvt/posix_net.h>
#include <netvan20.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "background_call.h"
#include "commands.h"
#include "device_files.h"
#include "device_link.h"
#include "progress.h"

namespace kvt::tool {
namespace {

// Bytes asked for per read: eight of the device link's 8186-byte pieces.
constexpr uint32_t kReadChunk = 8 * 8186;
// Offsets and lengths reach the library as 32-bit values, so get and put both refuse files larger
// than this.
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFu;

// get and put share one instance; only the fields of the parsed subcommand are filled, and only
// put sets noVerify.
struct FileArguments {
    std::string name;
    std::string devicePath;
    std::string local;
    bool noVerify = false;
};

void getFile(const GlobalOptions& options, const FileArguments& arguments, Output& out) {
    requireTcpIp(options, "get");
    // With no LOCAL, the text after the last slash or backslash is used: "/mnt/intern/data.txt"
    // gives "data.txt". A path that ends in a separator gives "", which the next line rejects.
    const std::string local = arguments.local.empty() ? deviceFileName(arguments.devicePath) : arguments.local;
    if (local.empty()) throw UsageError("DEVICE-PATH names no file; give LOCAL");
    // The argument checks come before this point, so a usage error never touches the network.
    NetworkRegistration network(options);
    DeviceSession session(network, arguments.name);
    std::vector<uint8_t> contents;
    // All of the file is gathered in memory before anything is written, so a failed or interrupted
    // read leaves LOCAL as it was. The expected size is passed as 0 because it is not known yet.
    readDeviceFile(
        session.connection(), arguments.devicePath, "receiving", 0,
        [&](const uint8_t* data, size_t length) { contents.insert(contents.end(), data, data + length); },
        [&] { endInterrupted("nothing was written to " + local + "; the device file is unchanged"); });
    const int written = kvt_file_replace(local.c_str(), contents.data(), contents.size());
    // A nonzero result is a negated errno value, so its message comes from strerror(-written).
    if (written != 0)
        throw Failure(local + " could not be written: " + std::strerror(-written), KLTCP_ERR_NOTFOUND);
    out.document()["device"] = arguments.name;
    out.document()["device_path"] = arguments.devicePath;
    out.document()["local"] = local;
    out.document()["bytes"] = contents.size();
    out.text(arguments.devicePath + " of " + arguments.name + " -> " + local + " (" + std::to_string(contents.size()) +
             " bytes)");
}

void putFile(const GlobalOptions& options, const FileArguments& arguments, Output& out) {
    requireTcpIp(options, "put");
    const std::vector<uint8_t> contents = readLocalFile(arguments.local);
    // Both checks run before registering, so a file that cannot be sent never opens a session.
    if (contents.empty())
        throw Failure(arguments.local + " is empty; the device link sends no empty files", KLTCP_ERR_FILEREAD);
    if (contents.size() > kMaxFileBytes) throw Failure(arguments.local + " has 4 GiB or more", KLTCP_ERR_RANGE);
    NetworkRegistration network(options);
    DeviceSession session(network, arguments.name);
    const std::string& target = arguments.devicePath;
    // The library call runs through runInBackground with a progress label and the text shown if
    // the upload is cut; it returns the library status.
    const int32_t sent = runInBackground(
        "sending " + byteText(contents.size()),
        [&] {
            return KLTCP_WriteToFile(session.connection(), contents.data(), static_cast<uint32_t>(contents.size()),
                                     target.c_str());
        },
        "the upload was cut: " + target + " on " + arguments.name +
            " may be missing or incomplete (the device writes it as the bytes arrive); run kvt put again");
    if (sent != 0) {
        // Marks the session as not open, so ~DeviceSession does not call Ether_Close on the
        // connection after the failed transfer.
        session.forget();
        throw Failure("the upload to " + target + " failed; the device file may be missing or incomplete", sent);
    }
    bool verified = false;
    if (!arguments.noVerify) {
        uint64_t offset = 0;
        bool same = true;
        // Reads the new device file back, with the local size as the expected total for progress.
        readDeviceFile(
            session.connection(), target, "verifying", contents.size(),
            [&](const uint8_t* data, size_t length) {
                // Once one piece fails, same stays false. The length test comes first so memcmp
                // never reads past contents: with 10 local bytes and a 12-byte piece, 0 + 12 > 10
                // already gives false.
                same = same && offset + length <= contents.size() &&
                       std::memcmp(contents.data() + offset, data, length) == 0;
                offset += length;
            },
            [&] {
                endInterrupted("the upload of " + target + " was complete; its check against " + arguments.local +
                               " was stopped");
            });
        // The offset test catches a device file shorter than the local one, which the callback
        // alone cannot see.
        if (!same || offset != contents.size())
            throw Failure(target + " on " + arguments.name + " differs from " + arguments.local + " after the upload",
                          KLTCP_ERR_MISMATCH);
        verified = true;
    }
    out.document()["device"] = arguments.name;
    out.document()["device_path"] = target;
    out.document()["local"] = arguments.local;
    out.document()["bytes"] = contents.size();
    out.document()["verified"] = verified;
    out.text(arguments.local + " -> " + target + " of " + arguments.name + " (" + std::to_string(contents.size()) +
             " bytes" + (verified ? ", read back and compared)" : ")"));
}

}  // namespace

// Reads devicePath in pieces of up to kReadChunk bytes at a growing offset and passes each piece
// to take as it arrives. KLTCP_MORE_DATA asks for another read; status 0 ends the loop after its
// piece. onInterrupt is called before a read once Ctrl-C has been requested.
void readDeviceFile(uint32_t connection, const std::string& devicePath, const std::string& label, uint64_t expected,
                    const std::function<void(const uint8_t*, size_t)>& take,
                    const std::function<void()>& onInterrupt) {
    catchInterrupts();
    Progress progress(label, expected);
    std::vector<uint8_t> buffer(kReadChunk);
    uint64_t offset = 0;
    for (;;) {
        if (interruptRequested()) {
            progress.clear();
            onInterrupt();
        }
        // Checked before the read, so the 32-bit cast of offset below never wraps.
        if (offset > kMaxFileBytes) throw Failure(devicePath + " goes on beyond 4 GiB", KLTCP_ERR_RANGE);
        // The length is both input and output: the buffer size on entry, and the bytes delivered
        // on return.
        uint32_t length = kReadChunk;
        const int32_t status =
            KLTCP_ReadFileToMem(connection, devicePath.c_str(), static_cast<uint32_t>(offset), buffer.data(), &length);
        if (status != 0 && status != KLTCP_MORE_DATA) {
            progress.clear();
            throw Failure("reading " + devicePath + " failed", status);
        }
        // take also gets the last piece, which may hold 0 bytes.
        take(buffer.data(), length);
        offset += length;
        progress.update(offset);
        if (status == 0) return;
        // With more data announced but nothing delivered, the offset would never advance and the
        // loop would repeat forever.
        if (length == 0) throw Failure(devicePath + ": the device announced more data but sent none", KLTCP_ERR_ANSWER);
    }
}

std::vector<uint8_t> readLocalFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Failure(path + " cannot be opened", KLTCP_ERR_FILEOPEN);
    std::vector<uint8_t> contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only bad() marks a read error; reaching the end of the file is the normal finish.
    if (file.bad()) throw Failure(path + " cannot be read", KLTCP_ERR_FILEREAD);
    return contents;
}

std::string deviceFileName(const std::string& devicePath) {
    // Both separators are searched, since device paths use either form ("\\klifpc1.exe").
    const size_t slash = devicePath.find_last_of("/\\");
    return slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
}

void addFileCommands(CLI::App& app, const GlobalOptions& options, CommandList& commands) {
    // The shared_ptr keeps the arguments alive in the command lambdas after this function returns.
    // The lambdas take options by reference, so options must outlive the command list.
    auto arguments = std::make_shared<FileArguments>();
    const char* const paths =
        "Device paths are sent as given (\"/mnt/intern/data.txt\", \"\\\\klifpc1.exe\"), at most\n"
        "255 characters.";

    CLI::App* get = app.add_subcommand("get", "Copy a device file to this PC");
    get->add_option("NAME", arguments->name, "Device name or dotted IP address")->required();
    get->add_option("DEVICE-PATH", arguments->devicePath, "File on the device")->required();
    get->add_option("LOCAL", arguments->local, "Local file (default: the device file's name, here)");
    get->footer(std::string(paths) + "\nThe local file is written only once the whole device file has arrived.");
    commands.push_back({get, [&options, arguments](Output& out) { getFile(options, *arguments, out); }});

    CLI::App* put = app.add_subcommand("put", "Copy a file of this PC to the device");
    put->add_option("NAME", arguments->name, "Device name or dotted IP address")->required();
    put->add_option("LOCAL", arguments->local, "Local file (not empty)")->required();
    put->add_option("DEVICE-PATH", arguments->devicePath, "File on the device (created or replaced)")->required();
    put->add_flag("--no-verify", arguments->noVerify, "Do not read the file back and compare it");
    put->footer(std::string(paths) +
                "\nThe device does not acknowledge file writes, so the file is read back and\n"
                "compared unless --no-verify is given. Ctrl-C tells what the device was left with.");
    commands.push_back({put, [&options, arguments](Output& out) { putFile(options, *arguments, out); }});
}

}  // namespace kvt::tool
