/*
 * Holds the library's string objects in malloc'd, NUL-terminated copies and makes zeroed global
 * memory copies for callers. assignText builds the new copy before freeing the old one, so a
 * failed allocation leaves the object as it was, and text may even point into the object's own old
 * text.
 */
#include "xmlrpc_transport/netvan_string.h"

#include <kvt/platform.h>

#include <cstdlib>
#include <cstring>

namespace netvan {

std::string_view textOf(const NETVAN_STRING& string) noexcept {
    if (string.text == nullptr) return {};
    return {string.text, string.length};
}

bool assignText(NETVAN_STRING& string, std::string_view text) noexcept {
    // malloc, so that the text can be handed over without a C++ allocator.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return false;
    // The memcpy is skipped for empty text because an empty view may carry a null data pointer.
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    std::free(string.text);
    string.text = copy;
    string.length = static_cast<std::uint32_t>(text.size());
    return true;
}

void releaseText(NETVAN_STRING& string) noexcept {
    std::free(string.text);
    string.text = nullptr;
    string.length = 0;
}

char* globalCopy(std::string_view text) noexcept {
    // GMEM_ZEROINIT zeroes the extra byte, so the copy ends with a NUL without writing one.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, text.size() + 1);
    if (block == nullptr) return nullptr;
    char* data = static_cast<char*>(GlobalLock(block));
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    return data;
}

}  // namespace netvan
