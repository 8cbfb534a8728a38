/*
 * Reads KVT_ISOLATED; an unset variable or any value but exactly "1" counts as not isolated.
 */
#include "kvt/test/network_namespace.h"

#include <cstdlib>
#include <string_view>

namespace kvt::test {

bool inPrivateNetwork() {
    const char* value = std::getenv("KVT_ISOLATED");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace kvt::test
