/*
 * Carries out a parsed kvt-reg command against the registry store. runCommand opens the key, or
 * creates it for set, and holds the handle in Key so it is closed on every return path. It then
 * queries, lists, sets or deletes a value. query and list print values through shown, which
 * renders text up to its first NUL, a four-byte dword in decimal and anything else as lowercase
 * hex. Each store error passes through failed, which prints the error's text and code and returns
 * exit status 1.
 */
#include "reg_commands.h"

#include <string>
#include <vector>

namespace kvtreg {
namespace {

// Any code not listed prints as plain "error", with the numeric code beside it from failed.
std::string errorText(int32_t code) {
    switch (code) {
        case KVT_REG_ERROR_NOT_FOUND: return "not found";
        case KVT_REG_ERROR_ACCESS_DENIED: return "access denied";
        case KVT_REG_ERROR_INVALID_PARAMETER: return "invalid key path, name or value";
        case KVT_REG_ERROR_TIMEOUT: return "the store stayed locked by another process";
        case KVT_REG_ERROR_BAD_DATABASE: return "the hive file is not a registry database";
        case KVT_REG_ERROR_DAMAGED: return "the hive database is damaged";
        case KVT_REG_ERROR_IO: return "the hive file could not be read or written";
        default: return "error";
    }
}

int failed(std::FILE* err, const std::string& what, int32_t code) {
    std::fprintf(err, "kvt-reg: %s: %s (%d)\n", what.c_str(), errorText(code).c_str(), static_cast<int>(code));
    return kExitFailed;
}

const char* typeName(uint32_t type) {
    switch (type) {
        case KVT_REG_SZ: return "string";
        case KVT_REG_BINARY: return "binary";
        case KVT_REG_DWORD: return "dword";
        default: return "unknown";
    }
}

// The value as query prints it.
std::string shown(uint32_t type, const std::vector<uint8_t>& data) {
    // Every other type, and a dword whose length is not 4, falls through to hex.
    if (type == KVT_REG_SZ) {
        std::string text(data.begin(), data.end());
        // Strings written by set carry a terminating NUL, so the text is cut at the first NUL;
        // data without one is kept whole.
        return text.substr(0, text.find('\0'));
    }
    if (type == KVT_REG_DWORD && data.size() == 4) {
        // Little-endian: bytes 01 00 00 00 print as 1. data[3] is cast before its 24-bit shift so
        // its top bit does not land in a signed int.
        const uint32_t value = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
        return std::to_string(value);
    }
    // Each byte becomes two lowercase digits, high nibble first, so 0xAB prints as "ab" and empty
    // data prints as an empty line.
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : data) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// Closes its handle when it leaves scope, so runCommand's early returns do not leak an open key.
struct Key {
    kvt_hkey handle = nullptr;
    ~Key() {
        if (handle != nullptr) kvt_reg_close_key(handle);
    }
};

// Two calls: the first, without a buffer, learns the size, and the second fills a buffer of that
// size. The data is then trimmed to the size the second call reports.
int query(const RegOptions& options, kvt_hkey key, std::FILE* out, std::FILE* err) {
    uint32_t type = 0;
    uint32_t size = 0;
    int32_t result = kvt_reg_query_value(key, options.name.c_str(), &type, nullptr, &size);
    std::vector<uint8_t> data(size);
    if (result == 0) result = kvt_reg_query_value(key, options.name.c_str(), &type, data.data(), &size);
    if (result != 0) return failed(err, "value '" + options.name + "'", result);
    data.resize(size);
    std::fprintf(out, "%s\n", shown(type, data).c_str());
    return kExitDone;
}

// Walks value indexes from 0 until the store reports no more items. Per index, a first call
// without a data buffer gets the name and the data size. It is retried once with a larger name
// buffer on MORE_DATA. A second call then fetches the data itself.
int list(kvt_hkey key, std::FILE* out, std::FILE* err) {
    for (uint32_t index = 0;; ++index) {
        std::vector<char> name(256);
        uint32_t nameSize = static_cast<uint32_t>(name.size());
        uint32_t type = 0;
        uint32_t size = 0;
        int32_t result = kvt_reg_enum_value(key, index, name.data(), &nameSize, &type, nullptr, &size);
        if (result == KVT_REG_ERROR_MORE_DATA) {
            name.resize(nameSize);
            result = kvt_reg_enum_value(key, index, name.data(), &nameSize, &type, nullptr, &size);
        }
        if (result == KVT_REG_ERROR_NO_MORE_ITEMS) return kExitDone;
        std::vector<uint8_t> data(size);
        if (result == 0) {
            // The first call overwrote nameSize, so it is reset to the buffer's capacity before
            // the call that fetches the data.
            nameSize = static_cast<uint32_t>(name.size());
            result = kvt_reg_enum_value(key, index, name.data(), &nameSize, &type, data.data(), &size);
        }
        if (result != 0) return failed(err, "value " + std::to_string(index), result);
        data.resize(size);
        std::fprintf(out, "%s\t%s\t%s\n", name.data(), typeName(type), shown(type, data).c_str());
    }
}

}  // namespace

int runCommand(const RegOptions& options, std::FILE* out, std::FILE* err) {
    if (options.command == Command::Help) {
        std::fputs(usageText(), out);
        return kExitDone;
    }
    Key key;
    // Only set creates a missing key; query, list and delete fail on one. delete passes 1 as the
    // third argument where the others pass 0.
    const int32_t opened = options.command == Command::Set
                               ? kvt_reg_create_key(options.hive, options.key.c_str(), &key.handle)
                               : kvt_reg_open_key(options.hive, options.key.c_str(),
                                                  options.command == Command::Delete ? 1 : 0, &key.handle);
    if (opened != 0) return failed(err, "key '" + options.key + "'", opened);
    int32_t result = 0;
    switch (options.command) {
        case Command::Query:
            return query(options, key.handle, out, err);
        case Command::List:
            return list(key.handle, out, err);
        case Command::Set:
            result = kvt_reg_set_value(key.handle, options.name.c_str(), options.type, options.data.data(),
                                       static_cast<uint32_t>(options.data.size()));
            break;
        case Command::Delete:
            result = kvt_reg_delete_value(key.handle, options.name.c_str());
            break;
        // Help already returned above; this case only completes the switch.
        case Command::Help:
            break;
    }
    return result == 0 ? kExitDone : failed(err, "value '" + options.name + "'", result);
}

}  // namespace kvtreg
