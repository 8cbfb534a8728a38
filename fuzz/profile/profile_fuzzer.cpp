// Reads arbitrary bytes as profile text, writes the profile and reads the
// written text back: the second writing must equal the first, so nothing gets
// lost or changed on the way through a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kvt/common/ini_profile.h"
#include "kvt/common/profile_line_reader.h"

namespace {

// The written text reads back as it was, unless a line is longer than the
// line reader takes or an entry line looks like a section line ("[" key "="
// value "]": the text form cannot tell them apart).
bool shouldReadBackUnchanged(std::string_view text) {
    bool headerNext = true;  // written sections are "[name]", entries, an empty line
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        if (line.size() > kvt::ProfileLineReader::kMaxLineLength) {
            return false;
        }
        if (headerNext) {
            headerNext = false;
        } else if (line.empty()) {
            headerNext = true;
        } else if (line.front() == '[' && line.back() == ']') {
            return false;
        }
    }
    return true;
}

// Every key listed by index must be found by name.
void checkKeys(const kvt::IniProfile& profile, std::string_view section) {
    const std::int32_t count = profile.keyCount(section);
    for (std::int32_t i = 0; i < count; ++i) {
        profile.getValue(section, profile.keyByIndex(section, i));
    }
    if (!profile.lastError().empty() || (count >= 0 && !profile.keyByIndex(section, count).empty())) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kvt::IniProfile profile;
    profile.readText(text);
    const std::string written = profile.writeText();
    checkKeys(profile, "");

    kvt::IniProfile again;
    again.readText(std::string_view(written));
    if (shouldReadBackUnchanged(written) && again.writeText() != written) {
        std::abort();
    }

    // Editing must keep the indexes in step with the lists.
    const std::string firstKey = profile.keyByIndex("", 0);
    if (profile.deleteKey("", firstKey) && profile.keyCount("") > 0) {
        const std::string nextKey = profile.keyByIndex("", 0);
        if (!profile.setValue("", nextKey, "x", false) || profile.getValue("", nextKey) != "x") {
            std::abort();
        }
    }
    return 0;
}
