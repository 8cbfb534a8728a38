// RemoteAccessSettings: the description of a device's remote access tunnel,
// an XML-RPC struct with the members below, and the tunnel program's argument
// vector built from it.
//
// The program gets each option and each value as an argument of its own
// (never one line for a shell to split), so values with blanks or quotes
// arrive unchanged. In the order built: "-s" RemoteAddr, "-l" LocalAddr
// (left out for "0.0.0.0"), "-p" DevicePwd (when not empty), "-f" (AllowFTP),
// and when ProxyAddr is not empty: "-P" ProxyAddr, "--proxyport" ProxyPort,
// "--proxyuser" ProxyUser (when not empty), "-proxypassword" ProxyPwd (when
// not empty). The start adds "-r" and the report folder.
//
// The optional member "PasswordOnStdin" (boolean, absent by default) keeps the
// password digest off the command line, where every user of the machine can
// read it (/proc/PID/cmdline): the program then gets "-p -" and reads the
// digest, ended by a line feed, from its standard input. Only programs that
// know that form may be configured so; our kvt-remote-access does.
#pragma once

#include <kvt/xmlrpc/variant.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tunnel/tunnel_command.h"

namespace netvan {

inline constexpr const char* kRemoteAddr = "RemoteAddr";
inline constexpr const char* kLocalAddr = "LocalAddr";
inline constexpr const char* kDevicePwd = "DevicePwd";
inline constexpr const char* kAllowFtp = "AllowFTP";
inline constexpr const char* kProxyAddr = "ProxyAddr";
inline constexpr const char* kProxyPort = "ProxyPort";
inline constexpr const char* kProxyUser = "ProxyUser";
inline constexpr const char* kProxyPwd = "ProxyPwd";
inline constexpr const char* kPasswordOnStdin = "PasswordOnStdin";

// Longest settings text that is read at all: a settings struct is a few
// hundred bytes; anything far larger is refused as malformed.
inline constexpr std::size_t kMaxSettingsText = 64 * 1024;

// A settings struct with every member at its default.
KvtXmlRpc::XmlRpcVariant defaultRemoteAccessSettings();

// Reads the XML text of a struct value over the defaults: each member of the
// text replaces the default of that name (members of other names are kept).
// False, with the settings at their defaults, when the text is missing, too
// long or not one struct value.
bool readRemoteAccessSettings(std::string_view xml, KvtXmlRpc::XmlRpcVariant& settings);

// The string member's value; false when absent or of another type.
bool readStringMember(const KvtXmlRpc::XmlRpcVariant& settings, const char* name, std::string& out);

// Builds the command from the settings: 0, or -6 for invalid settings (a
// missing or empty "RemoteAddr" or "LocalAddr", a member of the wrong type, a
// proxy port outside 0 to 65535), the command then left empty.
std::int32_t buildTunnelCommand(const KvtXmlRpc::XmlRpcVariant& settings, const std::string& programPath,
                                TunnelCommand& out);

}  // namespace netvan
