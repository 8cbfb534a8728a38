/*
 * Supplies the device-action tests with ScriptedDevice, a DeviceLink whose memory words go through
 * the simulator's device model and whose files sit in a map. Each link call first asks the
 * optional fault hook through failure(); a returned code ends the call. Otherwise the call updates
 * the counters the tests read and changes memory or files. Writing a file that ends in
 * ".call.valid" runs takeMarker, which behaves as the device taking a command: it drops the
 * command, writes a response, and sets the state word from the selfstart settings. ActionTest
 * builds the default device, a ToolLog writing into a fresh temporary folder, and an ActionContext
 * over them.
 */
#include "action_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kvt/devsim/ipv4.h"

namespace fixtool::testing {
namespace {

namespace fs = std::filesystem;

// The only connection handle call() hands out. hangup() lowers openConnections only for this
// value.
constexpr std::uint32_t kConnection = 7;
// The only registration handle. unregisterFromNet counts only this value.
constexpr std::uint32_t kRegistration = 3;
constexpr std::string_view kMarkerSuffix = ".call.valid";
constexpr std::string_view kResponseSuffix = ".response";

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Stores the low byte first: 0x1234 at offset 10 gives record[10]=0x34 and record[11]=0x12.
void putU16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value) {
    record[offset] = static_cast<std::uint8_t>(value);
    record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// An XML-RPC methodResponse whose struct holds a single i4 member named Result with the given
// value.
std::string standardResponse(std::int32_t result) {
    return "<?xml "
           "version=\"1.0\"?>\n<methodResponse>\n<params>\n<param>\n<value><struct><member><name>Result</"
           "name>"
           "<value><i4>" +
           std::to_string(result) +
           "</i4></value></member></struct></value>\n</param>\n</params>\n</methodResponse>\n";
}

}  // namespace

ScriptedDevice::ScriptedDevice(kvt::devsim::DeviceConfig deviceConfig) : config(std::move(deviceConfig)) {
    kvt::devsim::install_device_model(memory, config);
}

std::optional<std::int32_t> ScriptedDevice::failure(Op op, std::uint32_t address, const std::string& path) {
    // With no hook set, every call goes on normally.
    return fault ? fault(op, address, path) : std::nullopt;
}

std::int32_t ScriptedDevice::registerToNet(const std::string&, std::uint32_t& registration) {
    // The handle is cleared before the fault check, so a failed registration leaves the caller
    // with kNoHandle.
    registration = kNoHandle;
    if (const auto code = failure(Op::Register)) return *code;
    ++registrations;
    registration = kRegistration;
    return 0;
}

std::int32_t ScriptedDevice::unregisterFromNet(std::uint32_t registration) {
    // Always succeeds. Only the handle handed out by registerToNet is counted, so the tests can
    // check that registration and unregistration pair up.
    if (registration == kRegistration) ++unregistrations;
    return 0;
}

std::int32_t ScriptedDevice::findDevices(std::span<KLTCP_SEARCH_ENTRY> entries, std::uint32_t, std::int32_t) {
    // Reports this one device in the first entry, or nothing when no room is given.
    if (entries.empty()) return 0;
    // The entry is zeroed first, so names shorter than their fields end in zero bytes.
    entries[0] = KLTCP_SEARCH_ENTRY{};
    std::memcpy(entries[0].name, config.name.data(), std::min(config.name.size(), sizeof entries[0].name));
    std::memcpy(entries[0].longName, config.long_name.data(),
                std::min(config.long_name.size(), sizeof entries[0].longName));
    return 1;
}

std::int32_t ScriptedDevice::getStatus(std::uint32_t, const std::string&,
                                       std::span<std::uint8_t, KLTCP_STATUS_RECORD_SIZE> statusRecord,
                                       std::uint32_t, std::uint32_t timeoutMs,
                                       KLTCP_RESOLVE_INFO& resolveInfo) {
    // The count and the timeout are recorded before the fault check, so failed attempts count too.
    // The retry tests rely on this to compare statusRequests with kMaxTries.
    ++statusRequests;
    lastStatusTimeoutMs = timeoutMs;
    if (const auto code = failure(Op::Status)) return *code;
    std::fill(statusRecord.begin(), statusRecord.end(), 0);
    // The device name takes at most the first 16 bytes of the record.
    std::memcpy(statusRecord.data(), config.name.data(), std::min<std::size_t>(config.name.size(), 16));
    std::memcpy(statusRecord.data() + KLTCP_STATUS_CONNECTED_PC, config.connected_pc.data(),
                std::min<std::size_t>(config.connected_pc.size(), 16));
    // A non-empty connected_pc reads as a device in use by another PC.
    putU16(statusRecord, KLTCP_STATUS_CONNECTED_FLAG, config.connected_pc.empty() ? 0 : 1);
    putU16(statusRecord, KLTCP_STATUS_SOFTWARE_VERSION, static_cast<std::uint16_t>(config.build));
    // The build is split into two words, low half first: 40100 fits in 16 bits, so it gives 40100
    // and then 0.
    putU16(statusRecord, KLTCP_STATUS_SOFTWARE_VERSION + 2, static_cast<std::uint16_t>(config.build >> 16));
    putU16(statusRecord, KLTCP_STATUS_DEVICE_TYPE, config.type);
    resolveInfo = KLTCP_RESOLVE_INFO{};
    const std::string address = kvt::devsim::format_ipv4(config.address_net);
    std::memcpy(resolveInfo.address, address.data(),
                std::min(address.size(), sizeof resolveInfo.address - 1));
    resolveInfo.answered = 1;
    return 0;
}

std::int32_t ScriptedDevice::getLongName(std::uint32_t, std::span<char, kLongNameBufferSize> longName) {
    if (const auto code = failure(Op::LongName)) return *code;
    std::fill(longName.begin(), longName.end(), '\0');
    std::memcpy(longName.data(), config.long_name.data(),
                std::min(config.long_name.size(), longName.size() - 1));
    return 0;
}

std::int32_t ScriptedDevice::call(std::uint32_t, const std::string& name, const std::string&,
                                  std::uint32_t& connection) {
    connection = kNoHandle;
    // The fault hook sees the device name as its path, so a test can fail calls to one device
    // only.
    if (const auto code = failure(Op::Call, 0, name)) return *code;
    // Counts connections not yet hung up. Tests expect 0 after every action, including failed
    // ones.
    ++openConnections;
    connection = kConnection;
    return 0;
}

std::int32_t ScriptedDevice::hangup(std::uint32_t connection) {
    // The > 0 guard keeps an extra hangup from wrapping the unsigned counter.
    if (connection == kConnection && openConnections > 0) --openConnections;
    return 0;
}

std::int32_t ScriptedDevice::readValue(std::uint32_t, std::uint32_t address, std::uint16_t& value) {
    if (const auto code = failure(Op::ReadValue, address)) return *code;
    value = memory.read(address);
    return 0;
}

std::int32_t ScriptedDevice::writeValue(std::uint32_t, std::uint32_t address, std::uint16_t value) {
    if (const auto code = failure(Op::WriteValue, address)) return *code;
    // Recorded before the memory write, so valueWrites keeps the exact order of writes, even those
    // the model may ignore.
    valueWrites.emplace_back(address, value);
    memory.write(address, value);
    return 0;
}

std::int32_t ScriptedDevice::readBlock(std::uint32_t, std::uint32_t address, std::span<std::uint16_t> words) {
    if (const auto code = failure(Op::ReadBlock, address)) return *code;
    memory.read_block(address, words);
    return 0;
}

std::int32_t ScriptedDevice::writeBlock(std::uint32_t, std::uint32_t address,
                                        std::span<const std::uint16_t> words, std::uint32_t mode) {
    if (const auto code = failure(Op::WriteBlock, address)) return *code;
    // Only mode 2 is accepted. Any other mode returns KLTCP_ERR_ANSWER and is neither recorded nor
    // written.
    if (mode != 2) return KLTCP_ERR_ANSWER;
    blockWrites.push_back(address);
    memory.write_block(address, words);
    return 0;
}

std::int32_t ScriptedDevice::readFile(std::uint32_t, const std::string& devicePath, std::uint32_t offset,
                                      std::span<char> buffer, std::uint32_t& received) {
    // A failed call reports the whole buffer size as received.
    received = static_cast<std::uint32_t>(buffer.size());
    if (const auto code = failure(Op::ReadFile, 0, devicePath)) return *code;
    const auto file = files.find(devicePath);
    if (file == files.end()) {
        // A missing response file gives kvt::devsim::kResponseMissing, which the caller can treat
        // as "not written yet". Any other missing file gives KLTCP_ERR_NOTFOUND.
        return endsWith(devicePath, kResponseSuffix) ? kvt::devsim::kResponseMissing : KLTCP_ERR_NOTFOUND;
    }
    const std::string_view content =
        std::string_view(file->second).substr(std::min<std::size_t>(offset, file->second.size()));
    const std::size_t copied = std::min(content.size(), buffer.size());
    std::copy_n(content.begin(), copied, buffer.begin());
    received = static_cast<std::uint32_t>(copied);
    // For a 10-byte file at offset 4 with a 4-byte buffer, 4 bytes are copied and KLTCP_MORE_DATA
    // is returned. Reading again at offset 8 copies 2 bytes and returns 0.
    return content.size() > buffer.size() ? KLTCP_MORE_DATA : 0;
}

std::int32_t ScriptedDevice::writeFile(std::uint32_t, std::span<const char> data,
                                       const std::string& devicePath) {
    if (const auto code = failure(Op::WriteFile, 0, devicePath)) return *code;
    if (!config.card && devicePath.starts_with("/mnt/pcmcia/")) return 0;  // no card: lost
    // A second write to the same path replaces the earlier content.
    files[devicePath] = std::string(data.begin(), data.end());
    // The marker is handled after it is stored, so takeMarker can erase it again.
    if (endsWith(devicePath, kMarkerSuffix)) takeMarker(devicePath);
    return 0;
}

// As the device model does: takes the command, restarts, answers.
void ScriptedDevice::takeMarker(const std::string& markerPath) {
    // Cuts the fixed marker file name off: "/mnt/pcmcia/xmlrpccmd.call.valid" gives "/mnt/pcmcia".
    const std::string storage =
        markerPath.substr(0, markerPath.size() - std::string("/xmlrpccmd.call.valid").size());
    files.erase(storage + "/xmlrpccmd.call");
    files.erase(markerPath);
    // The state word is reset first, so a device without selfstart, or one whose selfstart result
    // is negative, ends at 0.
    memory.poke(kvt::devsim::kStateWord, 0);
    if (config.response) {
        // A non-empty responseText replaces the standard response, for tests that need a malformed
        // or unusual answer.
        files[storage + "/xmlrpccmd.response"] =
            responseText.empty() ? standardResponse(config.selfstart_result) : responseText;
    }
    if (config.selfstart && config.selfstart_result >= 0) memory.poke(kvt::devsim::kStateWord, 1);
}

ActionTest::ActionTest()
    : device_(std::make_unique<ScriptedDevice>(deviceConfig())),
      log(wallClock_, [this] { return std::optional<std::string>(folder_.string()); }) {
    std::string pattern = (fs::temp_directory_path() / "fixtool-actions-XXXXXX").string();
    // If mkdtemp fails, folder_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    // Starting the log binds this sink for the whole test. The following clear drops whatever the
    // start wrote, so logLines() holds only the action's lines.
    log.startToolLog(sink);
    sink.lines.clear();
}

ActionTest::~ActionTest() {
    log.closeToolLog();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

kvt::devsim::DeviceConfig ActionTest::deviceConfig() {
    kvt::devsim::DeviceConfig config;
    config.name = "KVT-FIX1";
    config.long_name = "Test bench hall 1";
    config.type = 24;
    config.interface_type = 6;
    // A parse failure would leave the address at 0 instead of throwing.
    config.address_net = kvt::devsim::parse_ipv4("127.0.0.2").value_or(0);
    config.firmware = "2.6R3 SP1 (12.03.2011)";
    config.build = 40100;
    config.program = kvt::devsim::FlashProgram::defective;
    return config;
}

ActionContext ActionTest::context() {
    // The same ScriptedAnswers fills both of its slots, so questions and messages are recorded on
    // one object.
    return ActionContext{log, *device_, clock, user, user, "1200", statusTimeoutMs};
}

std::vector<std::string> ActionTest::logLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : sink.lines) {
        // Only lines that start with the prefix lose it. Empty lines and continuation lines stay
        // as they are.
        lines.push_back(line.starts_with(kPrefix) ? line.substr(kPrefix.size()) : line);
    }
    return lines;
}

}  // namespace fixtool::testing
