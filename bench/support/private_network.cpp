/*
 * Only exactly "1" counts; "01", "true" or an unset variable give false.
 */
#include "private_network.h"

#include <cstdlib>
#include <string_view>

namespace kvt::bench {

bool inPrivateNetwork() {
    const char* value = std::getenv("KVT_ISOLATED");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace kvt::bench
