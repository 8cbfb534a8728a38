// A device network file ("\pctcp.eth" and the like) as the simulated devices
// keep it: sections named by a section and an optional subsection, each with
// "key = value" lines in the order they were first written.
//
//   [ifcust 0]
//   ip-address = 127.0.0.41
//   [general]
//   domain = example
//
// Lines that are neither a section header nor hold a '=' are dropped when the
// file is read. Names and values never hold line breaks, '[' / ']' in a
// section or subsection, '=' in a key, or blanks at their ends; callers check
// with storable() first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvt::devsim::admin {

struct EntryPath {
    std::string section;
    std::optional<std::string> subsection;
    std::optional<std::string> key;
};

class NetworkFile {
  public:
    static NetworkFile parse(std::string_view text);
    std::string text() const;

    std::optional<std::string> get(const EntryPath& path) const;
    // With a key: sets (or, without a value, removes) the key. Without a key:
    // removes the whole section.
    void change(const EntryPath& path, const std::optional<std::string>& value);

    // Whether the texts can be kept in the file unchanged.
    static bool storable(const EntryPath& path, const std::optional<std::string>& value);

  private:
    struct Section {
        std::string header;  // "section" or "section subsection"
        std::vector<std::pair<std::string, std::string>> entries;
    };
    static std::string header_of(const EntryPath& path);
    Section* find(const std::string& header);
    const Section* find(const std::string& header) const;

    std::vector<Section> sections_;
};

}  // namespace kvt::devsim::admin
