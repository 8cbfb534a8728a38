// Tunnel settings as the XML text of a struct, for the tests.
#pragma once

#include <string>

namespace netvan::test {

inline std::string member(const std::string& name, const std::string& typedValue) {
    return "<member><name>" + name + "</name><value>" + typedValue + "</value></member>";
}
inline std::string str(const std::string& text) { return "<string>" + text + "</string>"; }
// RemoteAddr and LocalAddr, then the further members.
inline std::string tunnelSettings(const std::string& remote, const std::string& local, const std::string& extra = {}) {
    return "<value><struct>" + member("RemoteAddr", str(remote)) + member("LocalAddr", str(local)) + extra +
           "</struct></value>";
}

}  // namespace netvan::test
