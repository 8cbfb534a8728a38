// The command line of kvt-reg.
#pragma once

#include <kvt/registry.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvtreg {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

enum class Command { Help, Query, Set, Delete, List };

struct RegOptions {
    Command command = Command::Help;
    kvt_hive hive = KVT_HKEY_CURRENT_USER;
    std::string key;
    std::string name;  // "" is the key's default value
    uint32_t type = 0;  // set: KVT_REG_SZ, KVT_REG_BINARY or KVT_REG_DWORD
    std::vector<uint8_t> data;  // set: the bytes to store
};

const char* usageText();
// The options, or none with `error` telling what is wrong.
std::optional<RegOptions> parseCommandLine(const std::vector<std::string>& arguments, std::string& error);

// "0a1B..." as bytes; none for an odd count or a character that is not a
// hexadecimal digit.
std::optional<std::vector<uint8_t>> parseHex(const std::string& text);
// Decimal or 0x-prefixed hexadecimal, 0 to 4294967295.
std::optional<uint32_t> parseDword(const std::string& text);

}  // namespace kvtreg
