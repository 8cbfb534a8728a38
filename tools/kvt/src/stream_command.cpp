// kvt stream NAME CHANNELS [--seconds N] [--csv FILE]: channel data of a
// device for a while, counted per channel and optionally written to CSV.
#include <netvan20.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "background_call.h"
#include "commands.h"
#include "device_link.h"
#include "numbers.h"
#include "progress.h"
#include "stream_recorder.h"

namespace kvt::tool {
namespace {

// The upper bound for --seconds is one day.
constexpr uint64_t kMaxSeconds = 86400;
// Each loop pass waits at most this long for a receive error. This also sets how often Ctrl-C and
// the time limit are checked.
constexpr unsigned kWaitStepMs = 100;

// The arguments stay as text so that parseNumber can reject a bad --seconds value with the
// option's name.
struct StreamArguments {
    std::string name;
    std::string channels;
    std::string seconds = "5";
    std::string csv;
};

// The channel list of the registration: a u16 count, then 34-byte entries
// whose first field is the channel number (the rest zero: no poll interval).
std::vector<uint8_t> channelList(const std::vector<uint16_t>& channels) {
    // The list holds two count bytes plus one zeroed entry per channel, so 3 channels with 34-byte
    // entries take 104 bytes.
    std::vector<uint8_t> list(2 + KLTCP_CHANNEL_ENTRY_SIZE * channels.size(), 0);
    const auto count = static_cast<uint16_t>(channels.size());
    // memcpy stores the count and the channel numbers in the host's byte order and needs no
    // alignment in the byte buffer.
    std::memcpy(list.data(), &count, sizeof count);
    for (size_t i = 0; i < channels.size(); ++i)
        std::memcpy(list.data() + 2 + KLTCP_CHANNEL_ENTRY_SIZE * i, &channels[i], sizeof channels[i]);
    return list;
}

class CsvFile {
  public:
    // An empty path means no CSV file. get then returns null, which the recorder treats as having
    // no file.
    explicit CsvFile(const std::string& path) {
        if (path.empty()) return;
        file_ = std::fopen(path.c_str(), "w");
        // Throws before any device is contacted, because streamChannels opens the file before
        // registering with the network.
        if (file_ == nullptr) throw Failure(path + " cannot be created: " + std::strerror(errno), KLTCP_ERR_FILEOPEN);
    }
    ~CsvFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;
    std::FILE* get() const { return file_; }
    // Closes the file; false when what was written did not all reach it.
    bool close() {
        if (file_ == nullptr) return true;
        const bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

  private:
    std::FILE* file_ = nullptr;
};

// Order matters here. The CSV file and recorder exist before the session, so the writer functions
// can point at the recorder. Activation, attaching the writer and registering the channels must
// each succeed in turn; check ends the command with exit status 1 otherwise.
void streamChannels(const GlobalOptions& options, const StreamArguments& arguments, Output& out) {
    requireTcpIp(options, "stream");
    const std::vector<uint16_t> channels = parseChannelList(arguments.channels, ETHER_MAX_CHANNELS - 1);
    // 0 is allowed and means stream until Ctrl-C or a receive error.
    const uint64_t seconds = parseNumber(arguments.seconds, "--seconds", 0, kMaxSeconds);
    CsvFile csv(arguments.csv);
    StreamRecorder recorder(csv.get());
    NetworkRegistration network(options);
    DeviceSession session(network, arguments.name);
    const uint32_t parameters[4] = {};
    check(Ether_ACTActivate(session.handle(), parameters), "the channel data of " + arguments.name + " did not start");
    const ETHER_CHANNEL_WRITER_FUNCTIONS functions = recorder.functions();
    check(Ether_ACTAttachWriterFunctions(session.handle(), &functions), "the channel data writer was refused");
    const std::vector<uint8_t> list = channelList(channels);
    check(Ether_ACTRegisterChannelList(session.handle(), 0, list.data()),
          "the channels were not registered with " + arguments.name);

    catchInterrupts();
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    Progress progress("streaming", 0);
    int32_t error = 0;
    bool interrupted = false;
    // The loop ends on the time limit, a receive error or Ctrl-C. waitForError returns as soon as
    // an error arrives, so a pass can end before its 100 ms step.
    while (seconds == 0 || elapsed() < std::chrono::seconds(seconds)) {
        error = recorder.waitForError(kWaitStepMs);
        if (error != 0) break;
        if (interruptRequested()) {
            interrupted = true;
            break;
        }
        // With a total of 0 the line shows only the label and the elapsed time.
        progress.update(0);
    }
    // Cleared before the table is printed, so the table does not follow the progress text on the
    // same line.
    progress.clear();
    const double duration = std::chrono::duration<double>(elapsed()).count();
    // Ends the receive thread and detaches the writer: the counts are final.
    Ether_ACTDeactivate(session.handle());
    // csvFailed is read after deactivation, when no more blocks arrive. close runs only when no
    // write had failed; otherwise the destructor closes the file.
    const bool csvComplete = !recorder.csvFailed() && csv.close();

    nlohmann::json& doc = out.document();
    doc["device"] = arguments.name;
    doc["seconds"] = duration;
    doc["frames"] = recorder.frames();
    doc["interrupted"] = interrupted;
    if (!arguments.csv.empty()) doc["csv"] = arguments.csv;
    nlohmann::json perChannel = nlohmann::json::array();
    out.text("channel  samples  samples/s  last value");
    for (const uint16_t channel : channels) {
        // A channel that never received a block is missing from the map and is reported with 0
        // samples and a null last value.
        const auto counts = recorder.counts();
        const auto found = counts.find(channel);
        const StreamRecorder::ChannelCount counted =
            found == counts.end() ? StreamRecorder::ChannelCount{} : found->second;
        // The rate uses the measured time, so 500 samples in 5.0 s gives 100.0 per second. A zero
        // duration gives 0 instead of dividing by zero.
        const double rate = duration > 0 ? static_cast<double>(counted.samples) / duration : 0;
        perChannel.push_back({{"channel", channel},
                              {"samples", counted.samples},
                              {"samples_per_second", rate},
                              {"last_value", counted.samples > 0 ? nlohmann::json(counted.last) : nlohmann::json()}});
        char line[96];
        // The temporary string from hex lives until snprintf returns, so its c_str pointer is
        // valid for this call.
        std::snprintf(line, sizeof line, "%7u  %7llu  %9.1f  %s", channel,
                      static_cast<unsigned long long>(counted.samples), rate,
                      counted.samples > 0 ? hex(counted.last, 4).c_str() : "-");
        out.text(line);
    }
    doc["channels"] = perChannel;
    // The table and the JSON are filled before any failure is thrown, so a broken stream or an
    // incomplete CSV still reports what was received. A receive error is reported ahead of a CSV
    // failure.
    if (interrupted) Output::note("stopped by Ctrl-C after " + std::to_string(static_cast<int>(duration)) + " s");
    if (error != 0) throw Failure("the channel data of " + arguments.name + " broke off", error);
    if (!csvComplete) throw Failure(arguments.csv + " could not be written completely", KLTCP_ERR_NOTFOUND);
}

}  // namespace

void addStreamCommand(CLI::App& app, const GlobalOptions& options, CommandList& commands) {
    // Shared by the parser, which fills it, and the action lambda, which runs after this function
    // has returned.
    auto arguments = std::make_shared<StreamArguments>();
    CLI::App* command = app.add_subcommand("stream", "Receive channel data for a while");
    command->add_option("NAME", arguments->name, "Device name or dotted IP address")->required();
    command->add_option("CHANNELS", arguments->channels, "Channels 0 to 569 as a comma list with ranges: 0,2,5-7")
        ->required();
    command->add_option("--seconds", arguments->seconds, "How long to receive (default 5; 0: until Ctrl-C)");
    command->add_option("--csv", arguments->csv, "Also write every sample to this CSV file");
    command->footer(
        "Registers the channels with a device that pushes its channel data and prints,\n"
        "per channel, the samples received, the rate and the last value. The CSV file\n"
        "has the header line channel,sample,value and one line per sample: the\n"
        "channel, the sample's running number in its channel from 0, and its raw\n"
        "16-bit value. Ctrl-C ends the stream early like the end of --seconds.");
    commands.push_back({command, [&options, arguments](Output& out) { streamChannels(options, *arguments, out); }});
}

}  // namespace kvt::tool
