// The in-memory model of IniProfile and its operations on single entries.
#include "kvt/common/ini_profile.h"

namespace kvt {
namespace {

// Removes the item that `position` indexes and moves the positions behind it
// down by one, so that the index stays in step with the list.
template <typename Item, typename Index>
void eraseIndexed(std::vector<Item>& items, Index& index, typename Index::iterator position) {
    const std::size_t removed = position->second;
    index.erase(position);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(removed));
    for (auto& entry : index) {
        if (entry.second > removed) {
            --entry.second;
        }
    }
}

}  // namespace

IniProfile::Entry* IniProfile::Section::find(std::string_view key) {
    const auto found = entryIndex.find(key);
    return found == entryIndex.end() ? nullptr : &entries[found->second];
}

const IniProfile::Entry* IniProfile::Section::find(std::string_view key) const {
    const auto found = entryIndex.find(key);
    return found == entryIndex.end() ? nullptr : &entries[found->second];
}

IniProfile::Entry& IniProfile::Section::findOrAppend(std::string_view key) {
    if (Entry* entry = find(key)) {
        return *entry;
    }
    entries.push_back(Entry{std::string(key), {}, {}});
    entryIndex.emplace(std::string(key), entries.size() - 1);
    return entries.back();
}

IniProfile::Section* IniProfile::findSection(std::string_view name) {
    const auto found = sectionIndex_.find(name);
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

const IniProfile::Section* IniProfile::findSection(std::string_view name) const {
    const auto found = sectionIndex_.find(name);
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

IniProfile::Section& IniProfile::findOrAppendSection(std::string_view name) {
    if (Section* section = findSection(name)) {
        return *section;
    }
    sections_.push_back(Section{std::string(name), {}, {}});
    sectionIndex_.emplace(std::string(name), sections_.size() - 1);
    return sections_.back();
}

std::string IniProfile::getValue(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    const Section* found = findSection(section);
    if (found == nullptr) {
        lastError_ = kProfileErrorNoKey;
        return std::string(defaultValue);
    }
    const Entry* entry = found->find(key);
    if (entry == nullptr) {
        lastError_ = kProfileErrorNoValue;
        return std::string(defaultValue);
    }
    return entry->value;
}

std::string IniProfile::getComment(std::string_view section, std::string_view key) const {
    const Section* found = findSection(section);
    const Entry* entry = found == nullptr ? nullptr : found->find(key);
    return entry == nullptr ? std::string{} : entry->comment;
}

bool IniProfile::setValue(std::string_view section, std::string_view key, std::string_view value,
                          bool create) {
    if (!create) {
        Section* found = findSection(section);
        Entry* entry = found == nullptr ? nullptr : found->find(key);
        if (entry == nullptr) {
            return false;
        }
        entry->value = value;
        return true;
    }
    findOrAppendSection(section).findOrAppend(key).value = value;
    return true;
}

bool IniProfile::deleteKey(std::string_view section, std::string_view key) {
    Section* found = findSection(section);
    if (found == nullptr) {
        return false;
    }
    const auto position = found->entryIndex.find(key);
    if (position == found->entryIndex.end()) {
        return false;
    }
    eraseIndexed(found->entries, found->entryIndex, position);
    return true;
}

bool IniProfile::deleteSection(std::string_view section) {
    const auto position = sectionIndex_.find(section);
    if (position == sectionIndex_.end()) {
        return false;
    }
    eraseIndexed(sections_, sectionIndex_, position);
    return true;
}

std::int32_t IniProfile::keyCount(std::string_view section) const {
    const Section* found = findSection(section);
    return found == nullptr ? -1 : static_cast<std::int32_t>(found->entries.size());
}

std::string IniProfile::keyByIndex(std::string_view section, std::int32_t index) const {
    const Section* found = findSection(section);
    if (found == nullptr || index < 0 || static_cast<std::size_t>(index) >= found->entries.size()) {
        return {};
    }
    return found->entries[static_cast<std::size_t>(index)].key;
}

}  // namespace kvt
