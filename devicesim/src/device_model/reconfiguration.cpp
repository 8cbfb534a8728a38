// The reconfiguration command as a device takes it: a method call file and
// its marker file in a storage, answered after a restart by a response file.
// Without a card, whatever is written below "/mnt/pcmcia" is lost.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../file_commands/file_commands.h"
#include "../file_commands/file_request_fields.h"
#include "kvt/devsim/device.h"
#include "model_parts.h"

namespace kvt::devsim {
namespace {

namespace fs = std::filesystem;

// The two storages' device paths; each file name below begins with "/", so storage plus name is a
// full device path such as "/mnt/intern/xmlrpccmd.call".
constexpr std::string_view kCardStorage = "/mnt/pcmcia";
constexpr std::string_view kInternalStorage = "/mnt/intern";
constexpr std::string_view kCommandName = "/xmlrpccmd.call";
constexpr std::string_view kMarkerName = "/xmlrpccmd.call.valid";
constexpr std::string_view kResponseName = "/xmlrpccmd.response";
// A command counts as a reconfiguration only if its text holds this element verbatim; any other
// call is still removed, with no restart and no response.
constexpr std::string_view kReconfigureCall = "<methodName>XmlRpcCmdReconfigure</methodName>";
// Size of the scratch buffer for discarded write data; 20000 bytes are read as 8192, 8192 and
// 3616.
constexpr size_t kDropChunk = 8192;

// An empty result means the device's file table does not map the path; the callers then skip that
// file.
std::optional<fs::path> host_path(const Device& device, std::string_view storage, std::string_view name) {
    return device.files().resolve(std::string(storage) + std::string(name));
}

// Whether the last component of `device_path` is `name` (given with its "/"):
// a cheap test before the path is resolved on the host.
bool ends_in(std::string_view device_path, std::string_view name) {
    // Both separators count, so "\\mnt\\intern\\xmlrpccmd.response" and
    // "/mnt/intern/xmlrpccmd.response" both give "xmlrpccmd.response", which is compared with the
    // name minus its leading "/".
    const size_t slash = device_path.find_last_of("/\\");
    const std::string_view last = slash == std::string_view::npos ? device_path : device_path.substr(slash + 1);
    return last == name.substr(1);
}

// Paths match only when both resolved and their normal forms are equal; the file system is not
// consulted.
bool same_file(const std::optional<fs::path>& left, const std::optional<fs::path>& right) {
    return left && right && left->lexically_normal() == right->lexically_normal();
}

bool inside(const fs::path& path, const fs::path& folder) {
    // For "/h/card/a" against "/h/card" the relative path is "a" (inside); for "/h/cardx" it is
    // "../cardx" (outside); the folder itself gives "." and so counts as inside.
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// The storage whose file `name` the device path names.
std::optional<std::string_view> storage_of_file(const Device& device, const std::optional<fs::path>& target,
                                                std::string_view name) {
    // The card storage is tried first, so a path matching both storages is reported as the card's.
    for (const std::string_view storage : {kCardStorage, kInternalStorage}) {
        if (same_file(target, host_path(device, storage, name))) return storage;
    }
    return std::nullopt;
}

std::string response_text(int32_t result) {
    return "<?xml version=\"1.0\"?>\n<methodResponse>\n<params>\n<param>\n"
           "<value><struct><member><name>Result</name><value><i4>" +
           std::to_string(result) +
           "</i4></value></member></struct></value>\n</param>\n</params>\n</methodResponse>\n";
}

std::string file_text(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, which holds no reconfigure call.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The device picks up the command of `storage`, restarts and answers.
void take_command(Device& device, std::string_view storage) {
    const auto command = host_path(device, storage, kCommandName);
    const auto marker = host_path(device, storage, kMarkerName);
    const auto response = host_path(device, storage, kResponseName);
    // The call is read before all three files are removed, and the removal comes before the call
    // is checked, so an unrecognised call leaves nothing behind and an old response never answers
    // a new command.
    if (!command || !marker || !response) return;
    const std::string call = file_text(*command);
    std::error_code ignored;
    fs::remove(*command, ignored);
    fs::remove(*marker, ignored);
    fs::remove(*response, ignored);
    if (call.find(kReconfigureCall) == std::string::npos) return;

    const DeviceConfig& config = device.config();
    // The restart comes before the response file is written, so a reader that finds the response
    // already sees the restarted processor.
    model::restart_processor(device.memory(), config);
    // With responses turned off, reads of the response file keep getting kResponseMissing from the
    // read wrapper.
    if (config.response) {
        std::ofstream(*response, std::ios::binary | std::ios::trunc)
            << response_text(config.selfstart_result);
    }
    // Only -9999 to -1 count as failure: -5 fails, while 0, positive values and -10000 let the
    // selfstart set the measuring state.
    const bool failed = config.selfstart_result < 0 && config.selfstart_result > -10000;
    if (config.selfstart && !failed && !config.restart_stuck)
        device.memory().poke(kStateWord, kStateMeasuring);
}

// A write below "/mnt/pcmcia" without a card: the contents are read and lost.
Next drop_contents(Request& request) {
    // Exactly data_length bytes are consumed so the next request starts in step; a failed read
    // closes the connection, and no answer is written here.
    std::vector<uint8_t> chunk(kDropChunk);
    for (uint64_t left = request.data_length(); left > 0;) {
        const auto part = std::span(chunk).first(static_cast<size_t>(std::min<uint64_t>(left, chunk.size())));
        if (!request.read_data(part)) return Next::close;
        left -= part.size();
    }
    return Next::serve;
}

// The wrapped write handler runs first; the marker check happens only when it keeps serving, so a
// failed write never starts a command.
CommandHandler watch_writes(CommandHandler original) {
    return [original = std::move(original)](Device& device, Request& request) {
        const auto fields = file_write_fields(request.header_bytes());
        const auto target = fields ? device.files().resolve(fields->path) : std::nullopt;
        const auto card = device.files().resolve(std::string(kCardStorage));
        // Without a card, writes resolving into the card's host folder never reach the original
        // handler.
        if (target && card && inside(*target, *card) && !device.config().card) return drop_contents(request);
        const Next next = original(device, request);
        if (next == Next::serve) {
            if (const auto storage = storage_of_file(device, target, kMarkerName))
                take_command(device, *storage);
        }
        return next;
    };
}

// The response file not written yet is answered with kResponseMissing.
CommandHandler watch_reads(CommandHandler original) {
    return [original = std::move(original)](Device& device, Request& request) {
        const auto fields = file_read_fields(request.header_bytes());
        // Reads of other files (most of them) go on without resolving paths.
        if (!fields || !ends_in(fields->path, kResponseName)) return original(device, request);
        const auto target = device.files().resolve(fields->path);
        std::error_code failed;
        // A failed existence check also counts as missing. The piece is the status as a
        // little-endian u16 followed by four zero bytes.
        if (storage_of_file(device, target, kResponseName) && !fs::exists(*target, failed)) {
            const auto status = static_cast<uint16_t>(kResponseMissing);
            const uint8_t piece[6] = {
                static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8), 0, 0, 0, 0};
            return request.answer().write(piece) ? Next::serve : Next::close;
        }
        return original(device, request);
    };
}

}  // namespace

// Each wrapper takes the handler already registered, so this must run after the file commands are
// added; a command with no handler stays unwrapped, while the flash fault commands are added in
// every case.
void add_device_model_commands(Dispatcher& dispatcher) {
    if (const CommandHandler* write = dispatcher.command(kFileWriteCommand))
        dispatcher.on_command(kFileWriteCommand, watch_writes(*write));
    if (const CommandHandler* read = dispatcher.command(kFileReadCommand))
        dispatcher.on_command(kFileReadCommand, watch_reads(*read));
    model::add_flash_fault_commands(dispatcher);
}

}  // namespace kvt::devsim
