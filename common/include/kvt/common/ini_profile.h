// IniProfile: named sections of key=value entries with optional comments, as
// kept in the name resolver file and in the stored device settings.
//
// Section names and keys are compared exactly (byte by byte, case matters). A
// new section or entry is appended at the end of its list; overwriting an entry
// keeps its place. Lookups go through hash indexes, so reading a text is linear
// in its length.
//
// Texts are 8-bit bytes. A text that reaches the profile ends at its first NUL
// byte, as a NUL-terminated text would: whatever follows a NUL is not read.
#ifndef KVT_COMMON_INI_PROFILE_H
#define KVT_COMMON_INI_PROFILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvt {

// The texts of the last error.
inline constexpr std::string_view kProfileErrorOpenFile = "Unable to open file.";
inline constexpr std::string_view kProfileErrorNoKey = "Unable to locate specified key.";
inline constexpr std::string_view kProfileErrorNoValue = "Unable to locate specified value.";

class IniProfile {
  public:
    // Width to which "key=value" is padded before the comment of an entry.
    static constexpr std::size_t kCommentColumn = 40;

    IniProfile() = default;
    explicit IniProfile(std::string path) : path_(std::move(path)) {}

    // The file that readFile() reads.
    const std::string& path() const noexcept { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }

    // Parses the text and adds its sections and entries to the profile (the
    // last line for a key wins). A null or empty text does nothing. Always true.
    bool readText(const char* text);
    // The same for a text with a length; reading stops at the first NUL byte.
    bool readText(std::string_view text);
    // readText() with the contents of the file at path(). When the file cannot
    // be opened, the last error becomes kProfileErrorOpenFile and the result is
    // false.
    bool readFile();

    // The text form: every section with at least one entry, "[name]", one line
    // per entry, then an empty line. Lines end with a line feed only. What is
    // written reads back the same, except lines longer than the line reader
    // takes, and an entry whose line starts with "[" and ends with "]" (it
    // reads back as a section line).
    std::string writeText() const;

    // The value of the entry, or `defaultValue` with the last error set to
    // kProfileErrorNoKey (no such section) or kProfileErrorNoValue (no such key).
    std::string getValue(std::string_view section, std::string_view key,
                         std::string_view defaultValue = {}) const;
    // The comment of the entry (the text after its "//"); empty when the entry
    // has none or does not exist. Leaves the last error alone.
    std::string getComment(std::string_view section, std::string_view key) const;
    // Overwrites the value of an existing entry (its comment stays). When the
    // section or the key is missing: creates what is missing if `create` is
    // true, else changes nothing and gives false.
    bool setValue(std::string_view section, std::string_view key, std::string_view value, bool create);
    // False when the section or the key does not exist.
    bool deleteKey(std::string_view section, std::string_view key);
    // Removes the section with all its entries; false when it does not exist.
    bool deleteSection(std::string_view section);
    // Number of entries of the section, -1 when it does not exist.
    std::int32_t keyCount(std::string_view section) const;
    // Key of the entry at the zero-based index; empty when the section does
    // not exist or the index is out of range.
    std::string keyByIndex(std::string_view section, std::int32_t index) const;

    // Empty until an error occurs; successful calls leave it as it is.
    const std::string& lastError() const noexcept { return lastError_; }

  private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    template <typename Value>
    using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

    struct Entry {
        std::string key;
        std::string value;
        std::string comment;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        TextMap<std::size_t> entryIndex;  // key -> position in entries

        Entry* find(std::string_view key);
        const Entry* find(std::string_view key) const;
        Entry& findOrAppend(std::string_view key);
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    Section& findOrAppendSection(std::string_view name);
    void readLine(std::string_view line, std::string& currentSection);
    void appendEntryLine(const Entry& entry, std::string& out) const;

    std::string path_;
    std::vector<Section> sections_;
    TextMap<std::size_t> sectionIndex_;  // name -> position in sections_
    mutable std::string lastError_;
};

}  // namespace kvt

#endif
