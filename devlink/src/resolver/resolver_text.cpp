/*
 * Builds and reads one device's resolver entry as an INI-style text: formatResolverText writes a
 * section named after the device with CR LF line ends, and parseResolverText reads any profile
 * text back into an entry.
 */
#include "resolver/resolver_text.h"

#include <kvt/common/ini_profile.h>

namespace kltcp {
namespace {

void appendLine(std::string& text, std::string_view line) {
    text += line;
    text += "\r\n";
}

}  // namespace

std::string formatResolverText(std::string_view name, const ResolverEntry& entry) {
    // No alias means no entry at all: the text stays empty rather than holding a bare section.
    if (entry.alias.empty()) return {};
    std::string text;
    appendLine(text, "[" + std::string(name) + "]");
    appendLine(text, std::string(ResolverAliasKey) + "=" + entry.alias);
    if (!entry.lastKnownIp.empty()) {
        appendLine(text, std::string(ResolverLastKnownIpKey) + "=" + entry.lastKnownIp);
    }
    return text;
}

ResolverEntry parseResolverText(std::string_view name, std::string_view text) {
    kvt::IniProfile profile;
    profile.readText(text);
    return {profile.getValue(name, ResolverAliasKey), profile.getValue(name, ResolverLastKnownIpKey)};
}

}  // namespace kltcp
