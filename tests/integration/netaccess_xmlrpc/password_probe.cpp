// Sets device passwords and answers challenges through libnetvan20, one
// step per process, so that a script can see what a later process finds in
// the stored settings.
//
// Usage: netaccess_password_probe set NAME PASSWORD REMEMBER
//        netaccess_password_probe setdefault NAME REMEMBER   (the device's default password)
//        netaccess_password_probe response NAME
//        netaccess_password_probe pcguid GUID   (the computer's identifier, as set up on installation)
// Prints "status response" for the challenge "probe-challenge" (after a set,
// the response this process then gives).
#include <kvt/registry.h>
#include <netvan20.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvt/common/default_password.h"

namespace {

int printResponse(const char* name) {
    char response[33] = {};
    const int32_t status = Ether_GetChallengeResponse(name, "probe-challenge", response, sizeof response);
    std::printf("%d %s\n", status, response);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 2 ? argv[1] : "";
    if (command == "set" && argc == 5) {
        const int32_t status = Ether_SetDevicePassword(argv[2], argv[3], static_cast<uint8_t>(std::atoi(argv[4])));
        if (status != 0) std::printf("set %d\n", status);
        return printResponse(argv[2]);
    }
    if (command == "setdefault" && argc == 4) {
        const std::string password = kvt::defaultPassword(argv[2]);
        const int32_t status =
            Ether_SetDevicePassword(argv[2], password.c_str(), static_cast<uint8_t>(std::atoi(argv[3])));
        if (status != 0) std::printf("set %d\n", status);
        return printResponse(argv[2]);
    }
    if (command == "response" && argc == 3) return printResponse(argv[2]);
    if (command == "pcguid" && argc == 3) {
        kvt_hkey key = nullptr;
        const std::string text = argv[2];
        if (kvt_reg_create_key(KVT_HKEY_LOCAL_MACHINE, "Software\\kvt Measurement and Control\\kvt DEVICES", &key) != 0)
            return 1;
        const int32_t set = kvt_reg_set_value(key, "PCGuid", KVT_REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                                              static_cast<uint32_t>(text.size() + 1));
        kvt_reg_close_key(key);
        return set == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s set NAME PASSWORD REMEMBER | setdefault NAME REMEMBER | response NAME\n", argv[0]);
    return 2;
}
