#include "profile/registry_profile.h"

namespace netvan {

// Until the registry store is part of the platform layer no key holds values,
// so every value keeps its default.
ProfileReader registryReader(const std::string&, const std::string&) {
    return [](std::string_view) -> std::optional<std::int64_t> { return std::nullopt; };
}

}  // namespace netvan
