// KLB files for tests: a header of a given version and records of words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kvt::test {

struct KlbRecordSpec {
    std::uint32_t address = 0;               // word address (low and high word)
    std::vector<std::uint16_t> data;
    std::optional<std::uint16_t> control;    // default: the data's length in bytes
};

inline void appendWord(std::string& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<char>(word & 0xFF));
    bytes.push_back(static_cast<char>(word >> 8));
}

// The header of `version` (extra parts of 4 and 20 bytes from versions 2 and 4).
inline std::string klbHeader(std::uint16_t version) {
    std::string bytes = "IIKLNY";
    appendWord(bytes, version);
    appendWord(bytes, 0);
    if (version >= 2) bytes.append(4, '\0');
    if (version >= 4) bytes.append(20, '\0');
    return bytes;
}

inline std::vector<std::uint16_t> klbBody(const std::vector<KlbRecordSpec>& records) {
    std::vector<std::uint16_t> words;
    for (const KlbRecordSpec& record : records) {
        words.push_back(static_cast<std::uint16_t>(record.address & 0xFFFF));
        words.push_back(static_cast<std::uint16_t>(record.address >> 16));
        words.push_back(record.control.value_or(static_cast<std::uint16_t>(2 * record.data.size())));
        words.insert(words.end(), record.data.begin(), record.data.end());
    }
    return words;
}

inline std::string klbBytes(std::uint16_t version, const std::vector<KlbRecordSpec>& records) {
    std::string bytes = klbHeader(version);
    for (const std::uint16_t word : klbBody(records)) appendWord(bytes, word);
    return bytes;
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kvt::test
