// The simulated devices' XML-RPC service on command 70: the request is the
// 4-byte prefix (command 70, header length 4) followed by an HTTP-style POST
// whose body length is its Content-length; the answer is an HTTP-style
// header with "Content-length" and the method response.
//
// Methods, as a device offers them:
// - "RequestChallenge" ({Context, [Challenge]}): a device without password
//   answers {iRet 0}. A device with one answers {iRet -4309, Challenge} with
//   a fresh challenge until a request carries as "Challenge" the response to
//   one of its open challenges computed from its password (then {iRet 0}); a
//   wrong response gives {iRet kChallengeRefused}. A device with
//   `xmlrpc_challenge_forever` demands a new challenge whatever it gets.
// - "GetDeviceInfo" (): struct of name, long name, type, serial, year,
//   family, firmware text and build.
// - "GetChannelList" (): array of channel structs.
// - "Echo" (value): the value back (no parameter: an empty string).
// - "system.listMethods" (): the method names.
// Unknown methods and unreadable calls get a fault {faultCode, faultString}.
//
// Tests take hold of the service through the control that add_xmlrpc_service
// returns: the calls each device received, and answers of their own bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "kvt/devsim/dispatch.h"
#include "kvt/xmlrpc/variant.h"

namespace kvt::devsim {

class Device;

inline constexpr uint16_t kXmlRpcCommand = 70;
inline constexpr int32_t kChallengeDemanded = -4309;
inline constexpr int32_t kChallengeRefused = -3294;
inline constexpr int32_t kUnknownMethodFault = -32601;
inline constexpr int32_t kUnreadableCallFault = -32700;
// Requests beyond these end the connection (a device has no room for them).
inline constexpr size_t kMaxRequestHeader = 64 * 1024;
inline constexpr size_t kMaxRequestBody = 1024 * 1024;

// One call as the device received it.
struct XmlRpcCall {
    std::string header;  // the HTTP-style header, up to and including its blank line
    std::string body;    // Content-length bytes
    std::string method;  // empty when the body could not be read
    KvtXmlRpc::XmlRpcVariant params;  // the first parameter; invalid when none
};

// An answer of a test's own bytes, written in pieces with a pause before each
// piece but the first (so that the client receives them apart).
struct RawAnswer {
    std::vector<std::string> pieces;
    uint32_t pause_ms = 0;
};

class XmlRpcService {
  public:
    // The device's next answers are these, in order, instead of the method's.
    void script(const Device& device, RawAnswer answer);
    std::vector<XmlRpcCall> calls(const Device& device) const;
    void clear(const Device& device);

    // For the handler: notes the call and gives the answer to send.
    RawAnswer answer(const Device& device, XmlRpcCall call);

  private:
    struct PerDevice {
        std::vector<XmlRpcCall> calls;
        std::deque<RawAnswer> scripted;
        std::vector<std::string> open_challenges;
    };
    std::string method_answer(const Device& device, const XmlRpcCall& call, PerDevice& state);
    KvtXmlRpc::XmlRpcVariant request_challenge(const Device& device, const XmlRpcCall& call, PerDevice& state);

    mutable std::mutex mutex_;
    std::mt19937 random_{std::random_device{}()};
    std::map<const Device*, PerDevice> devices_;
};

// The HTTP-style answer around a method response body.
std::string http_answer(const std::string& body);

// Adds the handler (replacing an earlier one) and returns its control.
std::shared_ptr<XmlRpcService> add_xmlrpc_service(Dispatcher& dispatcher);

}  // namespace kvt::devsim
