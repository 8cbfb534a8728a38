// The device's service pack file, which tells the PC which service pack the
// device has installed.
#include <filesystem>
#include <fstream>
#include <string>

#include "file_commands.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim {

bool put_service_pack_file(const Device& device, std::string_view contents) {
    const auto file = device.files().resolve("/etc/kvt-servicepack");
    if (!file) return false;
    std::error_code ignored;
    std::filesystem::create_directories(file->parent_path(), ignored);
    std::ofstream out(*file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    return static_cast<bool>(out);
}

bool set_service_pack(const Device& device, uint32_t number) {
    return put_service_pack_file(device, "SERVICEPACK20 = " + std::to_string(number) + "\n");
}

}  // namespace kvt::devsim
