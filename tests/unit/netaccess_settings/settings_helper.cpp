// Test helper: stores or loads a device's password through the process-wide
// settings store, so that tests can check what another process sees.
//   settings_helper save NAME PASSWORD
//   settings_helper load NAME        prints the password; exit 1 when none
#include <cstdio>
#include <cstring>

#include "settings/device_settings.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "save") == 0) {
        netvan::DeviceSettings settings(argv[2]);
        settings.setPassword(argv[3]);
        netvan::saveSettings(settings);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "load") == 0) {
        const auto settings = netvan::loadSettings(argv[2]);
        if (!settings) return 1;
        std::printf("%s\n", settings->password().c_str());
        return 0;
    }
    return 2;
}
