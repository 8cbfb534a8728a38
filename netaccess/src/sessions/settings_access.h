// What the sessions need of the settings store: the password saved for a
// device, and saving its resolver text when the directory is cleared.
#pragma once

#include <string>

namespace netvan {

// The saved password digest of the device; empty when it has no record or none.
std::string savedPassword(const std::string& deviceName);

// Stores the text as the device's resolver data (creating its record) and saves it.
void saveResolverText(const std::string& deviceName, const std::string& resolverText);

}  // namespace netvan
