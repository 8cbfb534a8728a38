/*
 * Prepares, once per process, a private registry, a common application-data folder with a report
 * folder, and an installation file naming KVT_TUNNEL_PROGRAM as the tunnel program for the library
 * to start. A process that finds KVT_TUNNEL_TEST_COMMON reuses that folder. The environment is
 * built while the program starts, and tunnelEnvironment() returns it.
 */
#include "tunnel_environment.h"

#include <kvt/registry.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kvt/test/temp_folder.h"
#include "settings/pc_identifier.h"

namespace netvan::test {

namespace {

struct Prepared {
    kvt::test::TempFolder folder{"netvan-tunnel"};
    TunnelEnvironment environment;

    Prepared() {
        // A second process of the same test takes the first one's settings.
        if (const char* inherited = std::getenv("KVT_TUNNEL_TEST_COMMON"); inherited != nullptr) {
            environment.commonFolder = inherited;
            environment.reportFolder = environment.commonFolder + "/kvt/kvt REMOTE";
            return;
        }
        environment.commonFolder = folder.file("appdata");
        environment.reportFolder = environment.commonFolder + "/kvt/kvt REMOTE";
        std::filesystem::create_directories(environment.reportFolder);
        // Both registry files point into the temporary folder before the PC identifier is written.
        setenv("KVT_REGISTRY_USER", folder.file("user.db").c_str(), 1);
        setenv("KVT_REGISTRY_MACHINE", folder.file("machine.db").c_str(), 1);
        setenv("KVT_COMMON_APPDATA", environment.commonFolder.c_str(), 1);
        kvt_hkey key = nullptr;
        if (kvt_reg_create_key(KVT_HKEY_LOCAL_MACHINE, kPcIdentifierKey, &key) == 0) {
            const char* guid = "{1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
            kvt_reg_set_value(key, kPcIdentifierValue, KVT_REG_SZ, reinterpret_cast<const std::uint8_t*>(guid),
                              static_cast<std::uint32_t>(std::strlen(guid) + 1));
            kvt_reg_close_key(key);
        }
        // The library reads the Path entry of this file to find the program it starts as the
        // tunnel.
        std::ofstream(environment.reportFolder + "/kvt REMOTE DeviceAccess.info")
            << "[Installation]\nPath=" << KVT_TUNNEL_PROGRAM << "\n";
    }
};

// Made while the program starts, before any test registers to the network.
const Prepared& prepared() {
    // A function-local static is built once; its TempFolder lives until the program exits.
    static const Prepared made;
    return made;
}
// Forces construction during static initialisation, before main and any test.
const bool kPreparedAtStart = (prepared(), true);

}  // namespace

const TunnelEnvironment& tunnelEnvironment() { return prepared().environment; }

}  // namespace netvan::test
