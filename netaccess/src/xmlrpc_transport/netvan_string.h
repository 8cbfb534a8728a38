// The library's string object (netvan20_xmlrpc.h) seen from inside, and the
// global memory copies the Ptr exports hand out.
#pragma once

#include <string_view>

#include "netvan20.h"

namespace netvan {

// The object's text; empty for an object without text.
std::string_view textOf(const NETVAN_STRING& string) noexcept;
// Replaces the object's text with a copy of text; false (object unchanged)
// when no memory can be had.
bool assignText(NETVAN_STRING& string, std::string_view text) noexcept;
// Frees the object's text; the object is left without text.
void releaseText(NETVAN_STRING& string) noexcept;
// A NUL-terminated copy of text in a fixed, zeroed global memory block (its
// pointer is its handle, freed with GlobalFree); nullptr when none can be had.
char* globalCopy(std::string_view text) noexcept;

}  // namespace netvan
