// DeviceSettings: what the library remembers per device between runs (device
// password, name-resolution entries, remote access tunnel), kept as a profile
// text and stored encrypted in the user hive of the registry, one binary
// value per device under
//   "Software\kvt Measurement and Control\Default\kvt DEVICES\Common\PAK".
//
// Sections and keys: [<device name>] Passwd; [IPResolver] any keys;
// [TUNNEL] Data (an XML-RPC value in its one-line text form).
#pragma once

#include <kvt/common/ini_profile.h>
#include <kvt/xmlrpc/variant.h>

#include <optional>
#include <string>
#include <vector>

namespace netvan {

inline constexpr const char* kPasswordKey = "Passwd";
inline constexpr const char* kResolverSection = "IPResolver";
inline constexpr const char* kTunnelSection = "TUNNEL";
inline constexpr const char* kTunnelKey = "Data";

class DeviceSettings {
  public:
    explicit DeviceSettings(std::string deviceName);

    // The registry value name of the record and the name of its main section.
    const std::string& deviceName() const { return deviceName_; }

    // "Passwd" of the section named after the device, or "".
    std::string password() const;
    // Deletes the stored password; stores the new one when it is not empty and
    // reads back from the profile text as it is (no line feed, no "//", no
    // white space at either end, line short enough): otherwise the record
    // keeps no password rather than a changed one.
    void setPassword(const std::string& password);

    // "[name]\r\n" then "key=value\r\n" for each entry of "IPResolver"; ""
    // when that section has no entries.
    std::string resolverText() const;
    // Replaces "IPResolver" with the entries of the text's section named
    // after the device (the text is read as profile text; CR LF line ends
    // are fine).
    void takeResolverText(const std::string& text);

    // The value of "TUNNEL"/"Data": true when it is present and reads as an
    // XML-RPC value (then in `out`); false otherwise (`out` left invalid).
    bool tunnel(KvtXmlRpc::XmlRpcVariant& out) const;
    // Deletes "TUNNEL"; an invalid (unset) value leaves it deleted (true).
    // Otherwise stores the value's text (in the value's own tag form); a text
    // that would not read back unchanged from the profile text (a line feed,
    // a "//", a line longer than the line reader takes) is not stored (false).
    bool setTunnel(const KvtXmlRpc::XmlRpcVariant& value);

    kvt::IniProfile& profile() { return profile_; }
    const kvt::IniProfile& profile() const { return profile_; }

  private:
    std::string deviceName_;
    kvt::IniProfile profile_;
};

// The stored record of the device; none when there is none, or it is not a
// binary value of a valid size, or it does not decrypt to a matching digest
// (other installation or computer, damaged value).
std::optional<DeviceSettings> loadSettings(const std::string& deviceName);
// Stores the record (replacing what was stored); a record whose profile text
// is empty leaves the device without a stored value. Does nothing when the
// key cannot be opened or created.
void saveSettings(const DeviceSettings& settings);
// Deletes the device's stored value.
void deleteSettings(const std::string& deviceName);
// The names of the stored records: binary values whose names have 1 to 16
// characters, from the last value to the first.
std::vector<std::string> listSettings();

}  // namespace netvan
