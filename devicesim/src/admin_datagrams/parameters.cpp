/*
 * Maps the numbered parameters of devices with the parameter exchange onto "\netparam.ini" and
 * back to wire items. A table built at compile time from KLTCP_ADMIN_PARAMETERS gives each
 * parameter its scope, kind, limit and read-only flag. stored_items reads the file and encodes
 * values for the wire, and store_items checks incoming values before writing the file. Numbers are
 * four little-endian bytes on the wire and decimal text in the file, and texts carry a zero byte
 * on the wire. The long name is not taken from the file but read from and set on the Device
 * itself.
 */
#include "parameters.h"

#include <kltcp20.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "device_files.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim::admin {
namespace {

// Every kind other than text counts as a number, the read-only kind included.
constexpr ParameterSpec table_entry(uint32_t id, int scope, int kind, uint32_t limit) {
    return {id, scope == KLTCP_PARAM_GLOBAL, kind != KLTCP_PARAM_TEXT, limit, kind == KLTCP_PARAM_READ_ONLY};
}

// Each macro row expands to a table_entry call and a comma, so the array's size and order follow
// the macro, and parameters_of answers in that order.
#define KVT_PARAMETER_SPEC(id, scope, kind, limit) table_entry(id, scope, kind, limit),
constexpr std::array kParameters{KLTCP_ADMIN_PARAMETERS(KVT_PARAMETER_SPEC)};
#undef KVT_PARAMETER_SPEC

// Global parameter 260 is key "260" under header "global"; a parameter of interface 2 is under
// header "interface 2".
EntryPath where(std::optional<size_t> index, uint32_t id) {
    if (!index) return {"global", std::nullopt, std::to_string(id)};
    return {"interface", std::to_string(*index), std::to_string(id)};
}

// Reads leading digits only: "12abc" gives 12. Text that starts with no digit gives 0, and so does
// a number too large for 32 bits, since from_chars leaves the value untouched then.
uint32_t number_of(std::string_view text) {
    uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::vector<uint8_t> text_value(std::string_view text) {
    std::vector<uint8_t> value(text.begin(), text.end());
    value.push_back(0);
    return value;
}

// Example: 260 gives the bytes 04 01 00 00.
std::vector<uint8_t> number_value(uint32_t number) {
    return {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
}

// The item's value as it is stored; nothing when it cannot be taken.
std::optional<std::string> stored_form(const ParameterSpec& spec, const std::vector<uint8_t>& value) {
    // A number must be exactly four bytes and no greater than the limit.
    if (spec.number) {
        if (value.size() != 4) return std::nullopt;
        const uint32_t number = static_cast<uint32_t>(value[0]) | (static_cast<uint32_t>(value[1]) << 8) |
                                (static_cast<uint32_t>(value[2]) << 16) |
                                (static_cast<uint32_t>(value[3]) << 24);
        if (number > spec.limit) return std::nullopt;
        return std::to_string(number);
    }
    // The text ends at the first zero byte, or at the end when there is none. The limit counts
    // characters without that byte: with limit 3, "abc\0" is taken and "abcd\0" refused.
    const auto end = std::find(value.begin(), value.end(), uint8_t{0});
    std::string text(value.begin(), end);
    if (text.size() > spec.limit) return std::nullopt;
    return text;
}

}  // namespace

// The pointers point into the static table, so they stay valid for the whole run.
std::vector<const ParameterSpec*> parameters_of(bool global) {
    std::vector<const ParameterSpec*> found;
    for (const ParameterSpec& spec : kParameters) {
        if (spec.global == global) found.push_back(&spec);
    }
    return found;
}

const ParameterSpec* find_parameter(uint32_t id) {
    const auto found = std::find_if(kParameters.begin(), kParameters.end(),
                                    [id](const ParameterSpec& spec) { return spec.id == id; });
    return found == kParameters.end() ? nullptr : &*found;
}

std::vector<WireItem> stored_items(const Device& device, std::optional<size_t> index) {
    const NetworkFile file = load_network_file(device, kParameterFile);
    std::vector<WireItem> items;
    // A missing index picks the global parameters. Parameters absent from the file are left out,
    // but the long name always comes from the device.
    for (const ParameterSpec* spec : parameters_of(!index)) {
        if (spec->id == kLongNameParameter) {
            items.push_back({spec->id, text_value(device.long_name())});
            continue;
        }
        const auto stored = file.get(where(index, spec->id));
        if (!stored) continue;
        items.push_back({spec->id, spec->number ? number_value(number_of(*stored)) : text_value(*stored)});
    }
    return items;
}

size_t interface_count(const Device& device) {
    const auto stored =
        load_network_file(device, kParameterFile).get(where(std::nullopt, kInterfaceCountParameter));
    // A missing or non-numeric count gives 0, and the result never exceeds kMaxInterfaces.
    return std::min<size_t>(stored ? number_of(*stored) : 0, kMaxInterfaces);
}

bool store_items(Device& device, std::optional<size_t> index, const std::vector<WireItem>& items) {
    // Every item is checked and applied to this in-memory copy first, so any refusal returns
    // before the file is written.
    NetworkFile file = load_network_file(device, kParameterFile);
    std::optional<std::string> long_name;
    for (const WireItem& item : items) {
        if (item.id == kContinuationItem) continue;
        const ParameterSpec* spec = find_parameter(item.id);
        // The parameter's scope must match that of the write.
        if (spec == nullptr || spec->read_only || spec->global != !index) return false;
        const auto value = stored_form(*spec, item.value);
        const EntryPath path = where(index, item.id);
        if (!value || !NetworkFile::storable(path, value)) return false;
        if (item.id == kLongNameParameter) {
            long_name = value;
        } else {
            file.change(path, value);
        }
    }
    // Writing beyond the stored count raises it to index + 1: with count 2, a write to interface 4
    // stores 5.
    if (index && *index >= interface_count(device)) {
        file.change(where(std::nullopt, kInterfaceCountParameter), std::to_string(*index + 1));
    }
    // The long name is set only after the file is written, so a failed write leaves the device as
    // it was.
    if (!write_device_file(device, kParameterFile, file.text())) return false;
    if (long_name) device.set_long_name(*long_name);
    return true;
}

}  // namespace kvt::devsim::admin
