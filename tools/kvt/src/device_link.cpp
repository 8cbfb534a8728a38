/*
 * Wraps the network access library's registration and device sessions in objects that throw
 * Failure when a call fails and undo the call when they end. A NetworkRegistration reads the
 * global profile and registers the local name on the transport that --netbios chooses. A
 * DeviceSession takes a registration only by reference, so a registration must exist before a
 * session opens. Declared after it, the session is closed before the registration is undone. A
 * constructor that throws runs no destructor, so a failed call is never undone.
 */
#include "device_link.h"

#include <netvan20.h>

namespace kvt::tool {
namespace {

// The NetBIOS name this program registers under.
constexpr const char* kLocalName = "KVT";
constexpr int32_t kProtocolNetbios = 0;
constexpr int32_t kProtocolTcpIp = 1;

}  // namespace

NetworkRegistration::NetworkRegistration(const GlobalOptions& options) : netbios_(options.netbios) {
    Ether_ReadGlobalProfile(nullptr);
    const int32_t status = Ether_RegisterToNet(kLocalName, 0, netbios_ ? kProtocolNetbios : kProtocolTcpIp, 0,
                                               options.port.c_str(), &handle_);
    // NetBIOS return codes are positive: every value other than 0 fails here.
    if (status != 0)
        throw Failure(netbios_ ? "the NetBIOS name could not be registered" : "the network registration failed",
                      status);
}

NetworkRegistration::~NetworkRegistration() {
    // Uses the same name and protocol choice as the constructor, because netbios_ is fixed when
    // the object is built.
    Ether_UnRegisterFromNet(kLocalName, netbios_ ? kProtocolNetbios : kProtocolTcpIp, 0, handle_);
}

void requireTcpIp(const GlobalOptions& options, const std::string& command) {
    if (options.netbios) throw UsageError(command + " works over TCP/IP only; leave out --netbios");
}

DeviceSession::DeviceSession(const NetworkRegistration&, const std::string& name) {
    const int32_t result = Ether_Open(name.c_str());
    // A negative result is an error status; zero or more is the session handle kept in session_.
    if (result < 0) throw Failure("no session to " + name, result);
    session_ = result;
    open_ = true;
}

DeviceSession::~DeviceSession() {
    if (open_) Ether_Close(session_);
}

}  // namespace kvt::tool
