/*
 * Finds needles in one text and keeps a lazy, sorted index of occurrences for up to six distinct
 * needles. Any further needle, or a scanner in plain mode, falls back to a direct search.
 */
#include "text_scanner.h"

#include <algorithm>

namespace KvtXmlRpc::detail {

// Needles are matched by content. Once all six slots are taken, it returns nullptr.
TextScanner::NeedleIndex* TextScanner::indexFor(std::string_view needle) {
    for (std::size_t i = 0; i < m_indexesUsed; ++i) {
        if (m_indexes[i].needle == needle) {
            return &m_indexes[i];
        }
    }
    if (m_indexesUsed == m_indexes.size()) {
        return nullptr;
    }
    NeedleIndex& index = m_indexes[m_indexesUsed++];
    index.needle = needle;
    return &index;
}

std::size_t TextScanner::find(std::string_view needle, std::size_t from) {
    if (from > m_text.size() || needle.empty()) {
        return std::string_view::npos;
    }
    NeedleIndex* index = m_indexed ? indexFor(needle) : nullptr;
    if (index == nullptr) {
        return m_text.find(needle, from);
    }
    // lower_bound gives the first known hit at or after from. If there is none, the scan below
    // continues from scannedTo.
    if (from < index->scannedTo || index->exhausted) {
        const auto known = std::lower_bound(index->hits.begin(), index->hits.end(), from);
        if (known != index->hits.end()) {
            return *known;
        }
    }
    // Every known occurrence lies before from: extend the index forward.
    while (!index->exhausted) {
        const std::size_t hit = m_text.find(needle, index->scannedTo);
        if (hit == std::string_view::npos) {
            index->exhausted = true;
            break;
        }
        index->hits.push_back(hit);
        // Moving on by one byte keeps overlapping occurrences, so needle "aa" in "aaa" records
        // hits at 0 and 1.
        index->scannedTo = hit + 1;
        if (hit >= from) {
            return hit;
        }
    }
    return std::string_view::npos;
}

}  // namespace KvtXmlRpc::detail
