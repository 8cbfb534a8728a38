/*
 * Turns a device's remote access settings, an XML-RPC struct, into the tunnel program's argument
 * vector and standard input. Settings text is read over a struct of defaults, so members the text
 * leaves out keep their defaults. Typed member reads turn absent or wrongly typed members into
 * empty optionals instead of exceptions. buildTunnelCommand resets the output and lets
 * buildArguments append options in a fixed order, stopping at the first invalid member. On any
 * failure it then clears the partly built command.
 */
#include "tunnel/remote_access_settings.h"

#include <kvt/xmlrpc/exception.h>

#include <optional>

#include "netvan20_codes.h"

namespace netvan {

using KvtXmlRpc::XmlRpcVariant;

namespace {

constexpr std::int32_t kMaxPort = 65535;
constexpr const char* kAnyLocalAddress = "0.0.0.0";

// A member read with the type check: nothing when it is absent or holds a
// value of another type (the typed access throws then).
template <typename Value, typename Read>
std::optional<Value> readMember(const XmlRpcVariant& settings, const char* name, Read read) {
    if (!settings.containsMember(name)) return std::nullopt;
    try {
        return read(settings.asStruct().find(name)->second);
    } catch (const KvtXmlRpc::XmlRpcException&) {
        // The wrong-type exception becomes nothing, so callers handle a mistyped member the same
        // way as an absent one.
        return std::nullopt;
    }
}

std::optional<std::string> stringMember(const XmlRpcVariant& settings, const char* name) {
    return readMember<std::string>(settings, name, [](const XmlRpcVariant& v) { return v.asString(); });
}

std::optional<bool> boolMember(const XmlRpcVariant& settings, const char* name) {
    return readMember<bool>(settings, name, [](const XmlRpcVariant& v) { return v.asBool(); });
}

std::optional<std::int32_t> intMember(const XmlRpcVariant& settings, const char* name) {
    return readMember<std::int32_t>(settings, name, [](const XmlRpcVariant& v) { return v.asInt(); });
}

void append(std::vector<std::string>& arguments, const char* option, const std::string& value) {
    arguments.emplace_back(option);
    arguments.push_back(value);
}

std::int32_t buildArguments(const XmlRpcVariant& settings, const std::string& programPath, TunnelCommand& out) {
    // The program path goes first, as argv[0]. On an early return, out holds a partial vector,
    // which buildTunnelCommand then discards.
    out.arguments.push_back(programPath);
    const auto remote = stringMember(settings, kRemoteAddr);
    if (!remote || remote->empty()) return ETHER_ERR_RANGE;
    append(out.arguments, "-s", *remote);
    const auto local = stringMember(settings, kLocalAddr);
    if (!local || local->empty()) return ETHER_ERR_RANGE;
    if (*local != kAnyLocalAddress) append(out.arguments, "-l", *local);
    const auto password = stringMember(settings, kDevicePwd);
    if (!password) return ETHER_ERR_RANGE;
    if (!password->empty()) {
        // An absent PasswordOnStdin counts as false, but one that is present with a non-boolean
        // value gives nothing and fails the build.
        std::optional<bool> onStdin = false;
        if (settings.containsMember(kPasswordOnStdin)) onStdin = boolMember(settings, kPasswordOnStdin);
        if (!onStdin) return ETHER_ERR_RANGE;
        append(out.arguments, "-p", *onStdin ? std::string("-") : *password);
        // With stdin delivery the command line shows only "-", and the password followed by a line
        // feed becomes the program's input.
        if (*onStdin) out.input = *password + "\n";
    }
    const auto allowFtp = boolMember(settings, kAllowFtp);
    if (!allowFtp) return ETHER_ERR_RANGE;
    if (*allowFtp) out.arguments.emplace_back("-f");
    const auto proxy = stringMember(settings, kProxyAddr);
    if (!proxy) return ETHER_ERR_RANGE;
    if (proxy->empty()) return ETHER_OK;
    append(out.arguments, "-P", *proxy);
    const auto port = intMember(settings, kProxyPort);
    // Port 0 is accepted; only values below 0 or above 65535 fail.
    if (!port || *port < 0 || *port > kMaxPort) return ETHER_ERR_RANGE;
    append(out.arguments, "--proxyport", std::to_string(*port));
    const auto user = stringMember(settings, kProxyUser);
    if (!user) return ETHER_ERR_RANGE;
    if (!user->empty()) append(out.arguments, "--proxyuser", *user);
    const auto proxyPassword = stringMember(settings, kProxyPwd);
    if (!proxyPassword) return ETHER_ERR_RANGE;
    if (!proxyPassword->empty()) append(out.arguments, "-proxypassword", *proxyPassword);
    return ETHER_OK;
}

}  // namespace

XmlRpcVariant defaultRemoteAccessSettings() {
    XmlRpcVariant settings;
    // Each string member is created through its typed access, with its value left empty.
    // PasswordOnStdin is not added, so it stays absent.
    for (const char* name : {kRemoteAddr, kLocalAddr, kDevicePwd, kProxyAddr, kProxyUser, kProxyPwd})
        settings[name].asString();
    settings[kAllowFtp].asBool() = false;
    settings[kProxyPort].asInt() = 0;
    return settings;
}

bool readRemoteAccessSettings(std::string_view xml, XmlRpcVariant& settings) {
    // The defaults are set before any check, so every false return leaves the caller with the
    // default struct.
    settings = defaultRemoteAccessSettings();
    if (xml.empty() || xml.size() > kMaxSettingsText) return false;
    XmlRpcVariant read;
    std::size_t offset = 0;
    if (!read.readText(xml, offset) || read.typeOf() != XmlRpcVariant::TypeStruct) return false;
    // Each member that was read replaces the default of its name, whatever type it has; types are
    // checked only when the command is built.
    for (const auto& [name, value] : read.asStruct()) settings[name] = value;
    return true;
}

bool readStringMember(const XmlRpcVariant& settings, const char* name, std::string& out) {
    const auto value = stringMember(settings, name);
    if (!value) return false;
    out = *value;
    return true;
}

std::int32_t buildTunnelCommand(const XmlRpcVariant& settings, const std::string& programPath, TunnelCommand& out) {
    out = TunnelCommand{};
    const std::int32_t result = buildArguments(settings, programPath, out);
    // A non-zero result therefore always comes with an empty command.
    if (result != ETHER_OK) out = TunnelCommand{};
    return result;
}

}  // namespace netvan
