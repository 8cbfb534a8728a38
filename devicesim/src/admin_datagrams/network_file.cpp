/*
 * Reads, edits and writes back the sections-and-keys text of a device network file. parse() turns
 * text into an ordered list of sections, each with its key/value pairs in order, and text() writes
 * them back as "[header]" and "key = value" lines, so parsing then writing evens out blanks and
 * drops any other lines. get() and change() find a section by a header made of the section and
 * optional subsection, then the key by a linear search. storable() tells callers whether texts
 * would come back unchanged from such a round trip.
 */
#include "network_file.h"

#include <algorithm>

namespace kvt::devsim::admin {
namespace {

// Also strips '\r', so files with CRLF line ends parse like LF ones.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// True when a write and re-parse would give back the same text: no control characters, none of
// `forbidden`, no blanks at the ends.
bool plain(std::string_view text, std::string_view forbidden) {
    const bool controls =
        std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    return !controls && text.find_first_of(forbidden) == std::string_view::npos && trim(text) == text;
}

}  // namespace

NetworkFile NetworkFile::parse(std::string_view text) {
    NetworkFile file;
    while (!text.empty()) {
        // With no newline left, find gives npos, so the min picks the end of the text for the last
        // line.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // "[]" gives an empty header. A repeated header makes a second section, which find() never
        // reaches.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            file.sections_.push_back({std::string(trim(line.substr(1, line.size() - 2))), {}});
        } else if (const size_t equals = line.find('=');
                   equals != std::string_view::npos && !file.sections_.empty()) {
            file.sections_.back().entries.emplace_back(trim(line.substr(0, equals)),
                                                       trim(line.substr(equals + 1)));
        }
    }
    return file;
}

std::string NetworkFile::text() const {
    std::string out;
    for (const Section& section : sections_) {
        out += "[" + section.header + "]\n";
        for (const auto& [key, value] : section.entries) out += key + " = " + value + "\n";
    }
    return out;
}

std::string NetworkFile::header_of(const EntryPath& path) {
    // Section "interface" with subsection "2" gives "interface 2".
    return path.subsection ? path.section + " " + *path.subsection : path.section;
}

NetworkFile::Section* NetworkFile::find(const std::string& header) {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const Section& section) { return section.header == header; });
    return found == sections_.end() ? nullptr : &*found;
}

const NetworkFile::Section* NetworkFile::find(const std::string& header) const {
    return const_cast<NetworkFile*>(this)->find(header);
}

std::optional<std::string> NetworkFile::get(const EntryPath& path) const {
    const Section* section = find(header_of(path));
    if (section == nullptr || !path.key) return std::nullopt;
    for (const auto& [key, value] : section->entries) {
        if (key == *path.key) return value;
    }
    return std::nullopt;
}

void NetworkFile::change(const EntryPath& path, const std::optional<std::string>& value) {
    const std::string header = header_of(path);
    if (!path.key) {
        // Removes every section with this header, duplicates from parse() included.
        std::erase_if(sections_, [&](const Section& section) { return section.header == header; });
        return;
    }
    Section* section = find(header);
    if (section == nullptr) {
        // Removing a key from a missing section is a no-op and creates no empty section.
        if (!value) return;
        sections_.push_back({header, {}});
        section = &sections_.back();
    }
    auto& entries = section->entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& entry) { return entry.first == *path.key; });
    // An existing key keeps its place when set; a new key goes last, so the order follows first
    // writes.
    if (!value) {
        if (found != entries.end()) entries.erase(found);
    } else if (found != entries.end()) {
        found->second = *value;
    } else {
        entries.emplace_back(*path.key, *value);
    }
}

bool NetworkFile::storable(const EntryPath& path, const std::optional<std::string>& value) {
    // Section and subsection may not hold a space, since section "a b" would give the same header
    // as section "a" with subsection "b". Keys may hold spaces but not '='. Values need only be
    // plain, and an empty one is allowed.
    if (path.section.empty() || !plain(path.section, "[] ")) return false;
    if (path.subsection && (path.subsection->empty() || !plain(*path.subsection, "[] "))) return false;
    if (path.key && (path.key->empty() || !plain(*path.key, "=[]"))) return false;
    return !value || plain(*value, "");
}

}  // namespace kvt::devsim::admin
