// The numbered parameters of a simulated device with the interface parameter
// exchange, and where it keeps them: "\netparam.ini", sections "global" and
// "interface <index>", keys the parameters' numbers, numbers as decimal
// text. The long name (257) is the device's own long name. The table is the
// one the device link knows (KLTCP_ADMIN_PARAMETERS in kltcp20_admin.h).
#pragma once

#include <kltcp20.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::devsim {
class Device;
}

namespace kvt::devsim::admin {

inline constexpr uint32_t kContinuationItem = 1;
inline constexpr uint32_t kLongNameParameter = 257;
inline constexpr uint32_t kInterfaceCountParameter = 260;
inline constexpr size_t kMaxInterfaces = KLTCP_PARAM_MAX_INTERFACES;

struct ParameterSpec {
    uint32_t id;
    bool global;
    bool number;
    uint32_t limit;  // texts: most characters; numbers: highest value
    bool read_only;
};

// The parameters of one scope, in the order a device answers them.
std::vector<const ParameterSpec*> parameters_of(bool global);
const ParameterSpec* find_parameter(uint32_t id);

// An item as it goes on the wire: identifier and value bytes (texts with their zero byte).
struct WireItem {
    uint32_t id = 0;
    std::vector<uint8_t> value;
};

// The device's stored items of the global scope or of interface `index`,
// in table order (values as stored, also beyond their limits).
std::vector<WireItem> stored_items(const Device& device, std::optional<size_t> index);
// The number of interfaces the device has.
size_t interface_count(const Device& device);

// Checks every item of a write and stores them all, or none: false when an
// item is unknown, read-only, of another scope or beyond its limit. The
// continuation item is ignored. `index`: nothing for the global scope.
bool store_items(Device& device, std::optional<size_t> index, const std::vector<WireItem>& items);

}  // namespace kvt::devsim::admin
