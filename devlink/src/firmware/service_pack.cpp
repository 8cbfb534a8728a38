/*
 * Finds the best service pack beside a firmware file. It lists the regular files in its folder and
 * keeps those whose name part equals the firmware's, ignoring case. Each of those whose extension
 * parses is offered, in sorted order, to a ServicePackChoice.
 */
#include "firmware/service_pack.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <system_error>
#include <vector>

namespace kltcp {
namespace {

namespace fs = std::filesystem;

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

// A decimal number of at least 1 at the start of `text` that prints back
// identically (so no leading zeros and no overflow); `text` is advanced past it.
std::optional<std::uint32_t> takeNumber(std::string_view& text) {
    // Counts the leading digits, so from_chars below parses exactly those and nothing after them.
    const std::size_t digits =
        std::find_if_not(text.begin(), text.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) -
        text.begin();
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
    // Rejects "0" and overflow. It also rejects leading zeros: "02" parses to 2, but 2 prints as
    // "2", not "02".
    if (digits == 0 || error != std::errc() || value == 0 ||
        std::to_string(value) != text.substr(0, digits)) {
        return std::nullopt;
    }
    text.remove_prefix(digits);
    return value;
}

}  // namespace

std::optional<ServicePackNumber> parseServicePackExtension(std::string_view extension) {
    // For ".SP3Beta4", ".sp" is matched without case, then 3 is taken, then "beta", then 4, and
    // nothing may remain.
    if (!startsWithNoCase(extension, ".sp")) return std::nullopt;
    extension.remove_prefix(3);
    const auto number = takeNumber(extension);
    if (!number) return std::nullopt;
    // Nothing after the number means a release, stored as beta 0.
    if (extension.empty()) return ServicePackNumber{*number, 0};
    if (!startsWithNoCase(extension, "beta")) return std::nullopt;
    extension.remove_prefix(4);
    const auto beta = takeNumber(extension);
    // ".sp3beta" has no beta number and ".sp3beta4x" leaves text behind, so both are rejected.
    if (!beta || !extension.empty()) return std::nullopt;
    return ServicePackNumber{*number, *beta};
}

void ServicePackChoice::consider(const ServicePackNumber& candidate, const fs::path& file) {
    if (best_) {
        // A lower number never wins, whatever its beta.
        if (candidate.number < best_->number) return;
        const bool sameNumber = candidate.number == best_->number;
        // For an equal number, a beta loses to a release and to a higher beta. Example: with
        // sp3beta2 kept, sp3beta5 replaces it, but sp3beta1 does not. A release replaces any
        // equal-numbered entry.
        if (candidate.beta != 0 && sameNumber && (best_->beta == 0 || candidate.beta < best_->beta)) return;
    }
    best_ = candidate;
    bestFile_ = file;
}

std::optional<ServicePack> findServicePack(const fs::path& firmwareFile) {
    // A bare file name is looked up in the current folder.
    const fs::path folder = firmwareFile.has_parent_path() ? firmwareFile.parent_path() : fs::path(".");
    const std::string name = firmwareFile.stem().string();
    std::vector<fs::path> files;
    std::error_code failed;
    // A failing listing or entry check ends the loop quietly and keeps the files found so far. A
    // missing folder therefore yields no service pack.
    for (fs::directory_iterator entry(folder, failed), end; !failed && entry != end;
         entry.increment(failed)) {
        if (entry->is_regular_file(failed)) files.push_back(entry->path());
    }
    // Of two files with equal numbers, such as ".sp3" and ".SP3", the one sorting last wins.
    std::sort(files.begin(), files.end());  // the same choice on every file system
    ServicePackChoice choice;
    for (const fs::path& file : files) {
        // stem() drops only the last extension, so "fw.v2.sp3" is matched against a firmware named
        // "fw.v2.fw".
        if (!equalNoCase(file.stem().string(), name)) continue;
        if (const auto number = parseServicePackExtension(file.extension().string()))
            choice.consider(*number, file);
    }
    if (!choice.best()) return std::nullopt;
    return ServicePack{choice.bestFile(), *choice.best()};
}

}  // namespace kltcp
