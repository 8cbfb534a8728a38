// The text form of IniProfile: reading it line by line and writing it.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "kvt/common/ini_profile.h"
#include "kvt/common/profile_line_reader.h"

namespace kvt {
namespace {

constexpr std::string_view kCommentMark = "//";

bool isSectionLine(std::string_view line) noexcept {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

std::string_view sectionName(std::string_view line) noexcept {
    line.remove_prefix(std::min(line.find_first_not_of('['), line.size()));
    const std::size_t last = line.find_last_not_of(']');
    return last == std::string_view::npos ? std::string_view{} : line.substr(0, last + 1);
}

}  // namespace

bool IniProfile::readText(const char* text) {
    return text == nullptr ? true : readText(std::string_view(text));
}

bool IniProfile::readText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::string currentSection;
    ProfileLineReader reader(text);
    std::string_view line;
    while (reader.next(line)) {
        if (!line.empty()) {
            readLine(line, currentSection);
        }
    }
    return true;
}

void IniProfile::readLine(std::string_view line, std::string& currentSection) {
    if (isSectionLine(line)) {
        currentSection = sectionName(line);
        return;
    }
    const std::size_t equals = line.find('=');
    const std::size_t valueStart = equals == std::string_view::npos ? 0 : equals + 1;
    const std::string_view key =
        equals == std::string_view::npos ? std::string_view{} : line.substr(0, equals);
    // A "//" inside the key is part of the key: the comment is looked for only
    // behind the "=", so that such an entry reads back as it was written.
    const std::size_t mark = line.find(kCommentMark, valueStart);
    std::string_view value = line.substr(valueStart);
    std::string_view comment;
    if (mark != std::string_view::npos) {
        value = trimProfileWhiteSpaceRight(line.substr(valueStart, mark - valueStart));
        comment = line.substr(mark + kCommentMark.size());
    }
    Entry& entry = findOrAppendSection(currentSection).findOrAppend(key);
    entry.value = value;
    entry.comment = comment;
}

bool IniProfile::readFile() {
    std::ifstream file(path_, std::ios::binary);
    if (!file) {
        lastError_ = kProfileErrorOpenFile;
        return false;
    }
    const std::string contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return readText(std::string_view(contents));
}

void IniProfile::appendEntryLine(const Entry& entry, std::string& out) const {
    const std::size_t lineStart = out.size();
    out += entry.key;
    out += '=';
    out += entry.value;
    if (!entry.comment.empty()) {
        const std::size_t width = out.size() - lineStart;
        if (width < kCommentColumn) {
            out.append(kCommentColumn - width, ' ');
        } else if (out.back() == '/') {
            // Without a blank, a value ending in "/" would run into the comment
            // mark and lose its last character when read back.
            out += ' ';
        }
        out += kCommentMark;
        // A comment read from a text keeps the blank that followed "//"; adding
        // another one would widen the comment each time the text is saved.
        if (!startsWithProfileWhiteSpace(entry.comment)) {
            out += ' ';
        }
        out += entry.comment;
    }
    // An entry whose line starts with "[" and ends with "]" (a key read from
    // a line such as "[a=b]//") would read back as a section header and take
    // the entries behind it along: an empty comment mark keeps it an entry.
    if (isSectionLine(std::string_view(out).substr(lineStart))) {
        out += " //";
    }
    out += '\n';
}

std::string IniProfile::writeText() const {
    std::string out;
    for (const Section& section : sections_) {
        if (section.entries.empty()) {
            continue;
        }
        out += '[';
        out += section.name;
        out += "]\n";
        for (const Entry& entry : section.entries) {
            appendEntryLine(entry, out);
        }
        out += '\n';
    }
    return out;
}

}  // namespace kvt
