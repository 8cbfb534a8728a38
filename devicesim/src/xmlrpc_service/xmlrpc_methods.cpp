// The methods of the simulated devices' XML-RPC service.
#include <array>
#include <optional>
#include <random>
#include <string_view>

#include "kvt/common/password_digest.h"
#include "kvt/devsim/device.h"
#include "xmlrpc_service.h"

namespace kvt::devsim {
namespace {

using KvtXmlRpc::XmlRpcVariant;

// Challenges are drawn from these 62 letters and digits.
constexpr std::string_view kChallengeCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kChallengeLength = 32;
// Caps the open challenges per device: issuing a 17th drops the first, whose response is then
// refused.
constexpr size_t kOpenChallenges = 16;  // the oldest go first

// Wraps one value in a single-param methodResponse, with CRLF after the XML declaration and after
// the body.
std::string method_response(const XmlRpcVariant& value) {
    return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>" + value.writeText(XmlRpcVariant::kLongTags) +
           "</param></params></methodResponse>\r\n";
}

// Builds a struct with faultCode and faultString inside a fault element instead of params.
std::string fault_response(int32_t code, const std::string& text) {
    XmlRpcVariant fault;
    fault["faultCode"].asInt() = code;
    fault["faultString"].asString() = text;
    return "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>" + fault.writeText(XmlRpcVariant::kLongTags) +
           "</fault></methodResponse>\r\n";
}

// The response to `challenge` from the device's password; nothing when the
// digest cannot take the password.
std::optional<std::string> response_of(const std::string& password, const std::string& challenge) {
    // A new digest is made per call; a null digest and a failed respond both yield nullopt.
    const kvt::PasswordDigestPtr digest = kvt::makePasswordDigest();
    std::array<char, kvt::kDigestOutSize> out{};
    if (!digest || !digest->respond(password.c_str(), reinterpret_cast<const unsigned char*>(challenge.data()),
                                    challenge.size(), out.data(), out.size())) {
        return std::nullopt;
    }
    return std::string(out.data(), kvt::kDigestOutSize - 1);
}

XmlRpcVariant device_info(const Device& device) {
    const DeviceConfig& config = device.config();
    XmlRpcVariant info;
    info["Name"].asString() = config.name;
    info["LongName"].asString() = device.long_name();
    info["Type"].asInt() = config.type;
    info["SerialNumber"].asInt() = static_cast<int32_t>(config.serial);
    info["Year"].asInt() = config.year;
    info["Family"].asString() = config.family;
    info["Firmware"].asString() = config.firmware;
    info["Build"].asInt() = static_cast<int32_t>(config.build);
    return info;
}

XmlRpcVariant channel_list() {
    struct Channel {
        const char* name;
        const char* unit;
        double rate;
        bool active;
    };
    // A fixed list of three channels, the same for every device.
    constexpr std::array<Channel, 3> channels{{{"Force", "kN", 1000.0, true},
                                               {"Displacement", "mm", 1000.0, true},
                                               {"Temperature", "\xB0" "C", 10.0, false}}};
    XmlRpcVariant list;
    list.asArray();
    for (size_t i = 0; i < channels.size(); ++i) {
        XmlRpcVariant& entry = list[i];
        entry["Name"].asString() = channels[i].name;
        entry["Unit"].asString() = channels[i].unit;
        entry["Rate"].asDouble() = channels[i].rate;
        entry["Active"].asBool() = channels[i].active;
    }
    return list;
}

XmlRpcVariant method_names() {
    XmlRpcVariant names;
    names.asArray();
    size_t i = 0;
    // The same five names that method_answer dispatches on.
    for (const char* name : {"Echo", "GetChannelList", "GetDeviceInfo", "RequestChallenge", "system.listMethods"})
        names[i++].asString() = name;
    return names;
}

}  // namespace

// iRet 0 means accepted, kChallengeRefused means a wrong response, and kChallengeDemanded comes
// with a new Challenge.
XmlRpcVariant XmlRpcService::request_challenge(const Device& device, const XmlRpcCall& call, PerDevice& state) {
    XmlRpcVariant answer;
    const std::string& password = device.config().password;
    // With no password, every RequestChallenge succeeds at once, and no challenge is issued or
    // stored.
    if (password.empty()) {
        answer["iRet"].asInt() = 0;
        return answer;
    }
    // A Challenge member carries the client's response; when xmlrpc_challenge_forever is set, it
    // is ignored and a new challenge is issued every time.
    if (call.params.containsMember("Challenge") && !device.config().xmlrpc_challenge_forever) {
        const XmlRpcVariant& given = call.params.asStruct().at("Challenge");
        // A non-string response is compared as an empty string.
        const std::string response = given.typeOf() == XmlRpcVariant::TypeString ? given.asString() : "";
        for (auto open = state.open_challenges.begin(); open != state.open_challenges.end(); ++open) {
            // Each open challenge is tried in turn, so a response to any of the last 16 is
            // accepted; a nullopt from response_of equals no string.
            if (response_of(password, *open) == response) {
                // A matched challenge is removed, so each response is accepted only once.
                state.open_challenges.erase(open);
                answer["iRet"].asInt() = 0;
                return answer;
            }
        }
        answer["iRet"].asInt() = kChallengeRefused;
        return answer;
    }
    std::string challenge;
    std::uniform_int_distribution<size_t> pick(0, kChallengeCharacters.size() - 1);
    // Each of the 32 characters is an independent uniform draw over the 62 allowed ones.
    for (size_t i = 0; i < kChallengeLength; ++i) challenge += kChallengeCharacters[pick(random_)];
    if (state.open_challenges.size() == kOpenChallenges) state.open_challenges.erase(state.open_challenges.begin());
    state.open_challenges.push_back(challenge);
    answer["iRet"].asInt() = kChallengeDemanded;
    answer["Challenge"].asString() = challenge;
    return answer;
}

std::string XmlRpcService::method_answer(const Device& device, const XmlRpcCall& call, PerDevice& state) {
    // read_method leaves the name empty when the body has no well-formed methodName.
    if (call.method.empty()) return fault_response(kUnreadableCallFault, "cannot read the method call");
    if (call.method == "RequestChallenge") {
        // Context must be present, but its value is never read.
        if (call.params.typeOf() != XmlRpcVariant::TypeStruct || !call.params.containsMember("Context"))
            return fault_response(kUnreadableCallFault, "RequestChallenge needs a struct with Context");
        return method_response(request_challenge(device, call, state));
    }
    if (call.method == "GetDeviceInfo") return method_response(device_info(device));
    if (call.method == "GetChannelList") return method_response(channel_list());
    if (call.method == "system.listMethods") return method_response(method_names());
    if (call.method == "Echo") {
        // Echo returns the first parameter as sent, or an empty string when there was none.
        if (call.params.isSet()) return method_response(call.params);
        XmlRpcVariant empty;
        empty.asString();
        return method_response(empty);
    }
    return fault_response(kUnknownMethodFault, "unknown method " + call.method);
}

}  // namespace kvt::devsim
