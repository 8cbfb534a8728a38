// Filling IP_ADDR_STRING chains inside a caller's buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kvt/iphlpapi.h"

namespace kvt::platform {

// Address and mask texts of one chain entry.
using AddressTexts = std::pair<std::string, std::string>;

inline void put_text(char (&field)[16], const std::string& text) {
    const size_t length = text.size() < 15 ? text.size() : 15;
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), length);
}

// Copies a name into a fixed field, cut to fit with its terminator.
template <size_t N>
void put_name(char (&field)[N], const std::string& text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Fills the chain that starts at `head` with `entries` (at least one; the
// first goes into `head`, the others into `*spare`, which advances).
inline void fill_chain(IP_ADDR_STRING* head, const std::vector<AddressTexts>& entries,
                       IP_ADDR_STRING** spare) {
    IP_ADDR_STRING* entry = head;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            entry->Next = (*spare)++;
            entry = entry->Next;
        }
        *entry = IP_ADDR_STRING{};
        put_text(entry->IpAddress.String, entries[i].first);
        put_text(entry->IpMask.String, entries[i].second);
    }
    entry->Next = nullptr;
}

// Entries beyond the first of a chain, which need room after the records.
inline size_t spare_entries(const std::vector<AddressTexts>& entries) {
    return entries.size() > 1 ? entries.size() - 1 : 0;
}

// ERROR_INVALID_PARAMETER / ERROR_BUFFER_OVERFLOW checks shared by both calls.
template <typename Record>
uint32_t check_buffer(const Record* buffer, uint32_t* size, size_t needed) {
    if (size == nullptr) return ERROR_INVALID_PARAMETER;
    if (buffer == nullptr || *size < needed) {
        *size = static_cast<uint32_t>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    if (reinterpret_cast<uintptr_t>(buffer) % alignof(Record) != 0) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

}  // namespace kvt::platform
