// The 32 functions of the socket library under internal names (name_impl),
// with exactly the exported prototypes. exports.cpp gives them their platform
// names; nothing inside the library calls those names.
#pragma once

#include "kvt/winsock.h"

namespace kvt::ws2 {

#define KVT_WS2_DECLARE_IMPL(name, result, parameters) result name##_impl parameters;
KVT_WS2_FUNCTIONS(KVT_WS2_DECLARE_IMPL)
#undef KVT_WS2_DECLARE_IMPL

}  // namespace kvt::ws2
