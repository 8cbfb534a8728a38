/*
 * Prints the device list as a blank-separated table: a header line, then one line per row with its
 * first three texts padded to column widths and the checked flag as "yes" or "no" at the end.
 */
#include "device_table.h"

#include <algorithm>
#include <array>
#include <string>

namespace fixwell::cli {
namespace {

constexpr std::array<const char*, 4> kTitles = {"Devicename", "Networkname", "State", "Checked"};

std::string cell(const std::string& text) {
    return text.empty() ? "-" : text;
}

}  // namespace

void printDeviceTable(const fixtool::MemoryDeviceList& devices, std::FILE* out) {
    // Only the three text columns are padded, and Checked is printed last as it stands. Example: a
    // State of "Fix required!" widens that column from 5 to 13.
    std::array<std::size_t, 3> widths{};
    for (std::size_t column = 0; column < widths.size(); ++column) {
        widths[column] = std::string(kTitles[column]).size();
        for (const auto& row : devices.rows()) {
            // Widths are measured on the printed cell, so an empty text counts as the one
            // character of "-".
            widths[column] = std::max(widths[column], cell(row.texts[column]).size());
        }
    }
    const auto printRow = [&](const std::string& name, const std::string& network, const std::string& state,
                              const char* checked) {
        std::fprintf(out, "%-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]), name.c_str(),
                     static_cast<int>(widths[1]), network.c_str(), static_cast<int>(widths[2]), state.c_str(),
                     checked);
    };
    std::fputc('\n', out);
    printRow(kTitles[0], kTitles[1], kTitles[2], kTitles[3]);
    for (const auto& row : devices.rows()) {
        printRow(cell(row.texts[0]), cell(row.texts[1]), cell(row.texts[2]), row.checked ? "yes" : "no");
    }
    // The header line has already been printed before this line.
    if (devices.rows().empty()) {
        std::fputs("(no devices)\n", out);
    }
    std::fflush(out);
}

}  // namespace fixwell::cli
