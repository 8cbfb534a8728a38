// Profile values from the registry: the key
// HKEY_CURRENT_USER Software/<company>/kvt Devices/Interface/<section> (in
// the registry's backslash form), 32-bit values (a text value is read as its
// leading integer).
#pragma once

#include <string>

#include "profile/global_profile.h"

namespace netvan {

ProfileReader registryReader(const std::string& companyKey, const std::string& section);

}  // namespace netvan
