// Writing and reading single entries of a device's network files. Each call
// takes the next number of its own process-wide sequence (writes and reads
// count separately), used by all of its attempts.
#pragma once

#include <cstdint>
#include <string>

#include "admin/admin_link.h"
#include "admin/file_entry_wire.h"

namespace kltcp::admin {

// The device's result, or a failure of the request (3 attempts of 3500 ms).
std::int32_t writeEntry(const AdminLink& link, const EntryWrite& write);
// The device's result with the value (only for 0), or a failure of the
// request (3 attempts of 1500 ms).
std::int32_t readEntry(const AdminLink& link, const EntryName& entry, std::string& value);

}  // namespace kltcp::admin
