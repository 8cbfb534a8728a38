#include "sessions/settings_access.h"

namespace netvan {

// Until the settings store is part of the library nothing is saved, so no
// device has a saved password.
std::string savedPassword(const std::string&) { return {}; }

void saveResolverText(const std::string&, const std::string&) {}

}  // namespace netvan
