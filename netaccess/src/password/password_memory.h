// Where the library keeps a device's password digest: the device link's
// password table (its log-in), the device's directory entry, and, when the
// caller asks to remember it, the device's settings record.
#pragma once

#include <string>

namespace netvan {

// Hands the digest on and keeps it. Remembering stores it as "Passwd" of the
// settings record (made when missing), unless the clear password is the
// device's default password: that one is never stored, and neither is an
// earlier password left standing for it. Not remembering empties a stored
// "Passwd".
void keepPasswordDigest(const std::string& deviceName, const std::string& password, const std::string& digest,
                        bool remember);

// The digest to answer a challenge with: the stored one, else the directory
// entry's; empty when neither is known.
std::string knownPasswordDigest(const std::string& deviceName);

}  // namespace netvan
