// Reading network file entries into the administration record and writing
// the record's fields to them as one change.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "admin/admin_link.h"
#include "admin/network_entries.h"

namespace kltcp::admin {

// Reads an entry into `buffer` as a zero-terminated text. The device's
// result (the buffer is written only for 0); KLTCP_ERR_TOOLONG when the value
// and its zero byte do not fit; a failure of the request.
std::int32_t readEntryInto(const AdminLink& link, const EntryName& entry, std::span<char> buffer);

// Reads `entry` into its field of the record; a missing entry gives the
// entry's text for that case when it has one.
std::int32_t readRecordEntry(const AdminLink& link, const NetworkEntry& entry, KLTCP_ADMIN_DATA& record);

// Runs after an entry was written; a non-zero result ends the change.
using AfterEntry = std::function<std::int32_t(const NetworkEntry& written)>;

// Writes the record's fields of `entries` (all of one file) as one change:
// the first with the first-write operation, the last with the last-write
// one, the others between. When a write or `afterEntry` fails, the device is
// told to cancel the change and the failure is returned.
std::int32_t writeRecordChange(const AdminLink& link, std::span<const NetworkEntry> entries,
                               const KLTCP_ADMIN_DATA& record, const AfterEntry& afterEntry = {});

}  // namespace kltcp::admin
