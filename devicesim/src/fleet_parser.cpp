// Fleet file: "[device]" sections of "key = value" lines; '#' or ';' starts a
// comment line. Every problem is reported with its line number.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "kvt/devsim/fleet.h"
#include "kvt/devsim/ipv4.h"

namespace kvt::devsim {
namespace {

// Parses a value into the device; returns an empty string or what is wrong.
using Setter = std::function<std::string(DeviceConfig&, std::string_view)>;

// Spaces, tabs and carriage returns are stripped, so CRLF files parse like LF files.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Casting to unsigned char keeps bytes above 0x7F valid for tolower.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    // Empty text, a sign, overflow for T or trailing characters all give nothing. For example,
    // "4x" fails, and "70000" fails for uint16_t.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

bool has_control_bytes(std::string_view text) {
    // Tab counts as a control byte, so a tab inside a value is refused.
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

bool valid_device_name(std::string_view name) {
    // The first character must be a letter or digit; the rest may also be _ - or dots.
    if (name.empty() || name.size() > kMaxNameLength) return false;
    const auto alnum = [](unsigned char c) { return std::isalnum(c) != 0; };
    if (!alnum(static_cast<unsigned char>(name.front()))) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](unsigned char c) { return alnum(c) || c == '_' || c == '-' || c == '.'; });
}

// Returns a setter that stores into the given string member after checking the byte length and
// control bytes.
Setter text_field(std::string DeviceConfig::*field, size_t max_length) {
    return [field, max_length](DeviceConfig& device, std::string_view value) -> std::string {
        if (value.size() > max_length) return "is longer than " + std::to_string(max_length) + " characters";
        if (has_control_bytes(value)) return "contains control characters";
        device.*field = std::string(value);
        return {};
    };
}

template <typename T>
Setter number_field(T DeviceConfig::*field) {
    return [field](DeviceConfig& device, std::string_view value) -> std::string {
        const auto number = parse_unsigned<T>(value);
        if (!number) return "needs a number from 0 to " + std::to_string(std::numeric_limits<T>::max());
        device.*field = *number;
        return {};
    };
}

template <typename Pick>
Setter fault_number(Pick pick) {
    return [pick](DeviceConfig& device, std::string_view value) -> std::string {
        const auto number = parse_unsigned<uint32_t>(value);
        if (!number) return "needs a number from 0 to 4294967295";
        pick(device.faults) = *number;
        return {};
    };
}

// A request code, decimal or 0x...
template <typename Pick>
Setter fault_code(Pick pick) {
    return [pick](DeviceConfig& device, std::string_view value) -> std::string {
        uint32_t number = 0;
        // After a 0x or 0X prefix the digits are hexadecimal. They are parsed as uint32_t and then
        // limited to 0xFFFF, so "0x1000" gives 4096, and "0x" alone or "0x10000" is refused.
        const bool hex = value.starts_with("0x") || value.starts_with("0X");
        const std::string_view digits = hex ? value.substr(2) : value;
        const char* end = digits.data() + digits.size();
        const auto [ptr, ec] = std::from_chars(digits.data(), end, number, hex ? 16 : 10);
        if (digits.empty() || ec != std::errc() || ptr != end || number > 0xFFFF)
            return "needs a request code from 0 to 65535 (decimal or 0x...)";
        pick(device.faults) = static_cast<uint16_t>(number);
        return {};
    };
}

template <typename Pick>
Setter fault_flag(Pick pick) {
    return [pick](DeviceConfig& device, std::string_view value) -> std::string {
        // Only lowercase yes or no is taken; "Yes" is refused.
        if (value == "yes") {
            pick(device.faults) = true;
        } else if (value == "no") {
            pick(device.faults) = false;
        } else {
            return "needs yes or no";
        }
        return {};
    };
}

template <typename E>
Setter choice_field(E DeviceConfig::*field, std::vector<std::pair<std::string_view, E>> choices) {
    return [field, choices](DeviceConfig& device, std::string_view value) -> std::string {
        std::string names;
        // Choices are compared in order. On no match, every name has been collected for the
        // message, for example "needs one of: unknown, defective, patched".
        for (const auto& [name, choice] : choices) {
            if (value == name) {
                device.*field = choice;
                return {};
            }
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
        return "needs one of: " + names;
    };
}

Setter name_field(std::string DeviceConfig::*field) {
    return [field](DeviceConfig& device, std::string_view value) -> std::string {
        if (!valid_device_name(value)) return "needs 1 to 16 of A-Z a-z 0-9 _ - . starting with a letter or digit";
        device.*field = std::string(value);
        return {};
    };
}

Setter flag_field(bool DeviceConfig::*field) {
    return [field](DeviceConfig& device, std::string_view value) -> std::string {
        if (value != "yes" && value != "no") return "needs yes or no";
        device.*field = value == "yes";
        return {};
    };
}

// A number of the stream settings, within [low, high]; `hex` also takes 0x...
template <typename T>
Setter stream_number(T StreamConfig::*field, uint64_t low, uint64_t high, bool hex = false) {
    // Hexadecimal is read only when `hex` is set and the value has the prefix. Otherwise, "0x10"
    // fails as a decimal. The range is checked after parsing; for example, channels of 551 gives
    // "needs a number from 0 to 550".
    return [=](DeviceConfig& device, std::string_view value) -> std::string {
        uint64_t number = 0;
        std::optional<uint64_t> parsed;
        if (hex && (value.starts_with("0x") || value.starts_with("0X"))) {
            const std::string_view digits = value.substr(2);
            const char* end = digits.data() + digits.size();
            const auto [ptr, ec] = std::from_chars(digits.data(), end, number, 16);
            if (!digits.empty() && ec == std::errc() && ptr == end) parsed = number;
        } else {
            parsed = parse_unsigned<uint64_t>(value);
        }
        if (!parsed || *parsed < low || *parsed > high)
            return "needs a number from " + std::to_string(low) + " to " + std::to_string(high);
        device.stream.*field = static_cast<T>(*parsed);
        return {};
    };
}

const std::map<std::string, Setter, std::less<>>& setters() {
    // The table is built once, on the first call. std::less<> lets find take the string_view key
    // without building a string.
    static const std::map<std::string, Setter, std::less<>> table = {
        {"name", name_field(&DeviceConfig::name)},
        {"long_name", text_field(&DeviceConfig::long_name, kMaxLongNameLength)},
        {"type", number_field(&DeviceConfig::type)},
        {"interface", number_field(&DeviceConfig::interface_type)},
        {"address",
         [](DeviceConfig& device, std::string_view value) -> std::string {
             const auto address = parse_ipv4(value);
             if (!address || *address == 0 || *address == 0xFFFFFFFFu)
                 return "needs a dotted IPv4 address such as 127.0.0.2";
             device.address_net = *address;
             return {};
         }},
        {"firmware", text_field(&DeviceConfig::firmware, kMaxFirmwareTextLength)},
        {"build", number_field(&DeviceConfig::build)},
        {"connected_pc", text_field(&DeviceConfig::connected_pc, kMaxNameLength)},
        {"program",
         choice_field<FlashProgram>(&DeviceConfig::program, {{"unknown", FlashProgram::unknown},
                                                             {"defective", FlashProgram::defective},
                                                             {"patched", FlashProgram::patched}})},
        {"measurement",
         choice_field<Measurement>(&DeviceConfig::measurement,
                                   {{"stopped", Measurement::stopped}, {"running", Measurement::running}})},
        {"answer_drop", fault_flag([](FaultKnobs& k) -> bool& { return k.drop_answers; })},
        {"answer_delay_ms", fault_number([](FaultKnobs& k) -> uint32_t& { return k.answer_delay_ms; })},
        {"answer_cut_after",
         fault_number([](FaultKnobs& k) -> std::optional<uint32_t>& { return k.cut_after; })},
        {"answer_stall_after",
         fault_number([](FaultKnobs& k) -> std::optional<uint32_t>& { return k.stall_after; })},
        {"answer_corrupt", fault_number([](FaultKnobs& k) -> uint32_t& { return k.corrupt_bytes; })},
        {"datagram_drop", fault_flag([](FaultKnobs& k) -> bool& { return k.drop_datagrams; })},
        {"datagram_delay_ms", fault_number([](FaultKnobs& k) -> uint32_t& { return k.datagram_delay_ms; })},
        // Discovery: the names a device gives on the network and the further status record values.
        {"announce_name", name_field(&DeviceConfig::announce_name)},
        {"announce_also", name_field(&DeviceConfig::announce_also)},
        {"attach", flag_field(&DeviceConfig::attach)},
        {"year", number_field(&DeviceConfig::year)},
        {"serial", number_field(&DeviceConfig::serial)},
        {"family", text_field(&DeviceConfig::family, kMaxFamilyLength)},
        {"parameter_exchange", flag_field(&DeviceConfig::parameter_exchange)},
        {"ppp", choice_field<PppLink>(&DeviceConfig::ppp, {{"no", PppLink::none},
                                                            {"yes", PppLink::supported},
                                                            {"active", PppLink::active}})},
        {"password", text_field(&DeviceConfig::password, kMaxPasswordLength)},
        // The device model: program and behaviour towards the fix tool.
        {"pattern_split", flag_field(&DeviceConfig::pattern_split)},
        {"loaded_program",
         [](DeviceConfig& device, std::string_view value) -> std::string {
             // The "program" setter runs on a scratch config, so both keys accept the same words
             // and give the same message. Only the chosen program is copied over.
             DeviceConfig chosen;  // the same choices as "program"
             const std::string problem = setters().at("program")(chosen, value);
             if (problem.empty()) device.loaded_program = chosen.program;
             return problem;
         }},
        {"card", flag_field(&DeviceConfig::card)},
        {"disk_space", flag_field(&DeviceConfig::disk_space)},
        {"selfstart", flag_field(&DeviceConfig::selfstart)},
        {"response", flag_field(&DeviceConfig::response)},
        {"selfstart_result",
         [](DeviceConfig& device, std::string_view value) -> std::string {
             int32_t number = 0;
             const char* end = value.data() + value.size();
             // A leading '-' is accepted for this signed value, but '+' is not.
             const auto [ptr, ec] = std::from_chars(value.data(), end, number);
             if (value.empty() || ec != std::errc() || ptr != end)
                 return "needs a number from -2147483648 to 2147483647";
             device.selfstart_result = number;
             return {};
         }},
        {"restart_stuck", flag_field(&DeviceConfig::restart_stuck)},
        {"erase_stuck", flag_field(&DeviceConfig::erase_stuck)},
        // Faults in the middle of the flash sequence (faults.h, FlashFaults).
        {"flash_cut_after_erase", fault_flag([](FaultKnobs& k) -> bool& { return k.flash.cut_after_erase; })},
        {"flash_cut_after_words",
         fault_number([](FaultKnobs& k) -> std::optional<uint32_t>& { return k.flash.cut_after_words; })},
        {"flash_refuse_write", fault_flag([](FaultKnobs& k) -> bool& { return k.flash.refuse_write; })},
        {"flash_busy_forever", fault_flag([](FaultKnobs& k) -> bool& { return k.flash.busy_forever; })},
        {"halt_cut", fault_flag([](FaultKnobs& k) -> bool& { return k.flash.cut_after_halt; })},
        {"flash_fault_repeat", fault_flag([](FaultKnobs& k) -> bool& { return k.flash.repeat; })},
        {"flash_fault_silent_after", fault_flag([](FaultKnobs& k) -> bool& { return k.flash.silent_after; })},
        {"status_word32", number_field(&DeviceConfig::status_word32)},
        {"status_word16", number_field(&DeviceConfig::status_word16)},
        {"run_state", number_field(&DeviceConfig::run_state)},
        {"status_long_name", flag_field(&DeviceConfig::status_long_name)},
        {"family_erased", flag_field(&DeviceConfig::family_erased)},
        {"xmlrpc_challenge_forever", flag_field(&DeviceConfig::xmlrpc_challenge_forever)},
        // Channel data streaming on the data connection.
        {"stream_mode",
         [](DeviceConfig& device, std::string_view value) -> std::string {
             if (value == "pushed") {
                 device.stream.mode = StreamMode::pushed;
             } else if (value == "polled") {
                 device.stream.mode = StreamMode::polled;
             } else {
                 return "needs one of: pushed, polled";
             }
             return {};
         }},
        {"stream_channels", stream_number(&StreamConfig::channels, 0, 550)},
        {"stream_samples", stream_number(&StreamConfig::samples_per_block, 1, kMaxStreamSamples)},
        {"stream_rate", stream_number(&StreamConfig::frames_per_second, 0, 1000000)},
        {"stream_frames", stream_number(&StreamConfig::frame_limit, 0, std::numeric_limits<uint64_t>::max())},
        {"stream_flags", stream_number(&StreamConfig::block_flags, 0, 0xFFFF, true)},
        {"stream_trailers",
         [](DeviceConfig& device, std::string_view value) -> std::string {
             if (value != "yes" && value != "no") return "needs yes or no";
             device.stream.trailers = value == "yes";
             return {};
         }},
        {"stream_events_every", stream_number(&StreamConfig::events_every, 0, 0xFFFFFFFF)},
        {"stream_finish_after", stream_number(&StreamConfig::finish_after_blocks, 0, 0xFFFFFFFF)},
        // NetBIOS mode and the faults of its sessions.
        {"netbios", flag_field(&DeviceConfig::netbios)},
        {"netbios_lana",
         [](DeviceConfig& device, std::string_view value) -> std::string {
             const auto lana = parse_unsigned<uint8_t>(value);
             // 254 or 255 parse as uint8_t but are refused by the cap; 300 fails to parse.
             if (!lana || *lana > 253) return "needs a number from 0 to 253";
             device.netbios_lana = *lana;
             return {};
         }},
        {"flash_version", number_field(&DeviceConfig::flash_version)},
        {"netbios_silent_code", fault_code([](FaultKnobs& k) -> std::optional<uint16_t>& { return k.netbios.silent_code; })},
        {"netbios_silent_times", fault_number([](FaultKnobs& k) -> uint32_t& { return k.netbios.silent_times; })},
        {"netbios_late_code", fault_code([](FaultKnobs& k) -> std::optional<uint16_t>& { return k.netbios.late_code; })},
        {"netbios_late_ms", fault_number([](FaultKnobs& k) -> uint32_t& { return k.netbios.late_ms; })},
        {"netbios_late_times", fault_number([](FaultKnobs& k) -> uint32_t& { return k.netbios.late_times; })},
        {"netbios_status_decoys",
         fault_number([](FaultKnobs& k) -> uint32_t& { return k.netbios.status_decoys; })},
        {"netbios_hangup_after",
         fault_number([](FaultKnobs& k) -> std::optional<uint32_t>& { return k.netbios.hangup_after; })},
        {"stream_port",
         [](DeviceConfig& device, std::string_view value) -> std::string {
             const auto port = parse_unsigned<uint16_t>(value);
             // Port 0 is refused even though it parses.
             if (!port || *port == 0) return "needs a number from 1 to 65535";
             device.stream.data_port = *port;
             return {};
         }},
    };
    return table;
}

// Parser state: the section being built, its keys, and the names and addresses of finished
// devices, used to catch duplicates across sections.
class FleetParser {
  public:
    explicit FleetParser(FleetError& error) : error_(error) {}

    // Splits the text at '\n' and counts lines from 1. A last line without a newline is still
    // read, and a final newline adds no empty line. The first failing line stops the parse, and
    // the open section is finished after the last line.
    std::optional<Fleet> parse(std::string_view text) {
        int line_number = 0;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            // With no newline left, the rest of the text is consumed.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            ++line_number;
            if (!parse_line(trim(line), line_number)) return std::nullopt;
        }
        if (!finish_device()) return std::nullopt;
        if (fleet_.devices.empty()) {
            fail(0, "the fleet has no [device] section");
            return std::nullopt;
        }
        return std::move(fleet_);
    }

  private:
    bool parse_line(std::string_view line, int number) {
        // A comment needs '#' or ';' as its first non-blank character; a '#' after a value is part
        // of the value.
        if (line.empty() || line.front() == '#' || line.front() == ';') return true;
        if (line.find('\0') != std::string_view::npos) return fail(number, "contains a NUL byte");
        if (line.front() == '[') {
            // The trimmed line must be exactly "[device]"; "[ device ]" is refused.
            if (line != "[device]")
                return fail(number, "unknown section " + std::string(line) + " (only [device])");
            // The previous section is checked before the new one opens, so its errors cite its own
            // [device] line.
            if (!finish_device()) return false;
            current_.emplace();
            current_->line = number;
            keys_seen_.clear();
            return true;
        }
        // The split happens at the first '=', so a value may itself contain '='.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail(number, "expected key = value");
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        const auto setter = setters().find(key);
        // An unknown key is reported as such even before the first section.
        if (setter == setters().end()) return fail(number, "unknown key '" + std::string(key) + "'");
        if (!current_) return fail(number, "key '" + std::string(key) + "' before the first [device]");
        // keys_seen_ is cleared per section, so a key may repeat across devices but not within
        // one.
        if (!keys_seen_.insert(std::string(key)).second)
            return fail(number, "key '" + std::string(key) + "' given twice");
        const std::string problem = setter->second(*current_, value);
        if (!problem.empty()) return fail(number, std::string(key) + " " + problem);
        return true;
    }

    bool finish_device() {
        if (!current_) return true;
        DeviceConfig device = std::move(*current_);
        current_.reset();
        // Required keys are checked through keys_seen_, not through field values.
        for (const char* required : {"name", "type", "address"}) {
            if (!keys_seen_.count(required))
                return fail(device.line, "device without '" + std::string(required) + "'");
        }
        // Names collide without regard to case, so "Dev1" and "dev1" clash; the stored name keeps
        // its case.
        if (!names_.insert(lower(device.name)).second)
            return fail(device.line, "device name " + device.name + " is used twice");
        if (!addresses_.insert(device.address_net).second)
            return fail(device.line, "address " + format_ipv4(device.address_net) + " is used twice");
        // A device without long_name takes its name as the long name.
        if (!keys_seen_.count("long_name")) device.long_name = device.name;
        fleet_.devices.push_back(std::move(device));
        return true;
    }

    // Always returns false, so callers can write return fail(...).
    bool fail(int line, std::string message) {
        error_.line = line;
        error_.message = std::move(message);
        return false;
    }

    FleetError& error_;
    Fleet fleet_;
    std::optional<DeviceConfig> current_;
    std::set<std::string> keys_seen_;
    std::set<std::string> names_;  // lower case: devices are looked up by name without case
    std::set<uint32_t> addresses_;
};

}  // namespace

std::string FleetError::text() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

std::optional<Fleet> parse_fleet(std::string_view text, FleetError& error) {
    return FleetParser(error).parse(text);
}

std::optional<Fleet> load_fleet(const std::filesystem::path& file, FleetError& error) {
    // The file is read in binary, so carriage returns reach the parser and trim removes them.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = {0, "cannot open " + file.string()};
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    // An empty file passes this check and then fails in parsing for having no [device] section.
    if (in.bad()) {
        error = {0, "cannot read " + file.string()};
        return std::nullopt;
    }
    return parse_fleet(content.str(), error);
}

}  // namespace kvt::devsim
