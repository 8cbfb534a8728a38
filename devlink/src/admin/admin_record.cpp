/*
 * Reads and writes the text fields of the administration record, and its script buffers, by byte
 * offset and size, each bounded to its own field.
 */
#include "admin/admin_record.h"

#include <cstring>

namespace kltcp::admin {
namespace {

std::string_view boundedText(const char* bytes, std::size_t size) {
    // A field with no zero byte yields all of its bytes.
    return {bytes, strnlen(bytes, size)};
}

bool putBounded(char* bytes, std::size_t size, std::string_view text) {
    // Needs room for the zero byte too, so a 16-byte field takes at most 15 characters.
    if (text.size() >= size) return false;
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    return true;
}

}  // namespace

std::string_view textOf(const KLTCP_ADMIN_DATA& record, RecordText field) {
    return boundedText(reinterpret_cast<const char*>(&record) + field.offset, field.size);
}

bool putText(KLTCP_ADMIN_DATA& record, RecordText field, std::string_view text) {
    return putBounded(reinterpret_cast<char*>(&record) + field.offset, field.size, text);
}

std::span<char> fieldOf(KLTCP_ADMIN_DATA& record, RecordText field) {
    // Covers the whole field, including the byte for the zero.
    return {reinterpret_cast<char*>(&record) + field.offset, field.size};
}

std::string_view scriptText(const char* script) {
    return boundedText(script, KLTCP_SCRIPT_BUFFER_SIZE);
}

bool putScript(char* script, std::string_view text) {
    return putBounded(script, KLTCP_SCRIPT_BUFFER_SIZE, text);
}

}  // namespace kltcp::admin
