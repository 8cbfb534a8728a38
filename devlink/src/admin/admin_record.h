// Access to the texts of the caller's administration record: each field is
// read only within its own bytes (a text that fills its field is taken
// whole) and written with its zero byte only when it fits.
#pragma once

#include <kltcp20.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace kltcp::admin {

// A text field of KLTCP_ADMIN_DATA: where it lies and how many bytes it has.
struct RecordText {
    std::size_t offset;
    std::size_t size;
};

#define KLTCP_ADMIN_TEXT(field)                                            \
    ::kltcp::admin::RecordText {                                           \
        offsetof(KLTCP_ADMIN_DATA, field), sizeof(KLTCP_ADMIN_DATA::field) \
    }

std::string_view textOf(const KLTCP_ADMIN_DATA& record, RecordText field);
// False (the field unchanged) when `text` and its zero byte do not fit.
bool putText(KLTCP_ADMIN_DATA& record, RecordText field, std::string_view text);
// The bytes of a field, for reading into it.
std::span<char> fieldOf(KLTCP_ADMIN_DATA& record, RecordText field);

// A script buffer of the record (KLTCP_SCRIPT_BUFFER_SIZE bytes).
std::string_view scriptText(const char* script);
bool putScript(char* script, std::string_view text);

}  // namespace kltcp::admin
