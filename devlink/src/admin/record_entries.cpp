/*
 * Moves network file entries between the device and the administration record. A read copies one
 * entry's value into a record field, falling back to the entry's whenMissing text when the device
 * reports KLTCP_ERR_NOTFOUND. A write sends a file's entries in order, each tagged first, further
 * or last, and cancels the change at the first failure.
 */
#include "admin/record_entries.h"

#include <kltcp20_status.h>

#include <algorithm>
#include <string>

#include "admin/file_entries.h"

namespace kltcp::admin {
namespace {

// A single entry is tagged only as a first write, because position 0 is tested first. Three
// entries get first, further and last.
std::uint16_t operationAt(std::size_t position, std::size_t count) {
    const EntryOperation operation = position == 0           ? EntryOperation::FirstWrite
                                     : position + 1 == count ? EntryOperation::LastWrite
                                                             : EntryOperation::FurtherWrite;
    return static_cast<std::uint16_t>(operation);
}

}  // namespace

std::int32_t readEntryInto(const AdminLink& link, const EntryName& entry, std::span<char> buffer) {
    std::string value;
    const std::int32_t code = readEntry(link, entry, value);
    if (code != KLTCP_OK) return code;
    // The value needs one more byte for its zero, so a 16-byte buffer takes at most 15 characters.
    if (value.size() >= buffer.size()) return KLTCP_ERR_TOOLONG;
    std::copy(value.begin(), value.end(), buffer.begin());
    buffer[value.size()] = '\0';
    return KLTCP_OK;
}

std::int32_t readRecordEntry(const AdminLink& link, const NetworkEntry& entry, KLTCP_ADMIN_DATA& record) {
    const std::int32_t code = readEntryInto(link, entry.name, fieldOf(record, entry.field));
    // Only a missing entry uses the fallback; every other failure is returned unchanged.
    if (code == KLTCP_ERR_NOTFOUND && entry.whenMissing) {
        return putText(record, entry.field, *entry.whenMissing) ? KLTCP_OK : KLTCP_ERR_TOOLONG;
    }
    return code;
}

std::int32_t writeRecordChange(const AdminLink& link, std::span<const NetworkEntry> entries,
                               const KLTCP_ADMIN_DATA& record, const AfterEntry& afterEntry) {
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const NetworkEntry& entry = entries[position];
        const EntryWrite write{entry.name, textOf(record, entry.field), 0,
                               operationAt(position, entries.size())};
        std::int32_t code = writeEntry(link, write);
        if (code == KLTCP_OK && afterEntry) code = afterEntry(entry);
        if (code != KLTCP_OK) {
            // The cancel names the failing entry's file. Its own result is ignored, so the caller
            // sees the first failure.
            writeEntry(link, cancelWrite(entry.name.file));
            return code;
        }
    }
    return KLTCP_OK;
}

}  // namespace kltcp::admin
