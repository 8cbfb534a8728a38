// Cutting block transfers into requests: at most a request's element count,
// and (for the transfers that ask for it) never across a 64 KiB boundary of
// the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace netvan::nb {

inline constexpr std::size_t kMaxRequestWords = 730;
inline constexpr std::uintptr_t kBufferBoundary = 0x10000;

// The element count of the next chunk at `at`, `remaining` elements left.
inline std::size_t chunkElements(const void* at, std::size_t remaining, std::size_t maxElements,
                                 std::size_t elementBytes, bool cutAtBoundary) {
    std::size_t count = remaining < maxElements ? remaining : maxElements;
    if (!cutAtBoundary) return count;
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const std::size_t toBoundary = (kBufferBoundary - (address % kBufferBoundary)) / elementBytes;
    // An element that straddles the boundary cannot be split: it goes alone.
    if (toBoundary == 0) return 1;
    return count < toBoundary ? count : toBoundary;
}

// Runs `op(done, count)` for each chunk of `total` elements at `buffer`; the
// first non-zero result ends the transfer and is returned.
template <class Element, class Op>
std::int32_t forEachChunk(Element* buffer, std::size_t total, std::size_t maxElements, bool cutAtBoundary, Op op) {
    for (std::size_t done = 0; done < total;) {
        const std::size_t count = chunkElements(buffer + done, total - done, maxElements, sizeof(Element), cutAtBoundary);
        if (const std::int32_t result = op(done, count); result != 0) return result;
        done += count;
    }
    return 0;
}

}  // namespace netvan::nb
