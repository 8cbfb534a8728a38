/*
 * Uploads device software. For kind 4, the whole local file's checksum is computed first, then the
 * file is copied to the program path, then the checksum text is written beside it. For other
 * kinds, the ".fw" file beside the given path goes to the package path. If a service pack lies
 * beside that file and the device is not shown to have it, the firmware goes to its own path first
 * and the service pack takes the package path.
 */
#include <kltcp20_status.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_transfer.h"
#include "files/local_file.h"
#include "files/program_kind.h"
#include "firmware/crc16.h"
#include "firmware/firmware.h"
#include "firmware/firmware_paths.h"
#include "firmware/service_pack.h"
#include "firmware/servicepack_file.h"

namespace kltcp {
namespace {

constexpr std::size_t ChecksumBlockBytes = 8192;

// The CRC-16 of the whole local file, kept in a local object.
std::int32_t fileChecksum(const char* path, std::uint16_t& checksum) {
    auto file = LocalFile::openForReading(path);
    if (!file) return KLTCP_ERR_FILEOPEN;
    Crc16 crc;
    std::array<std::uint8_t, ChecksumBlockBytes> block;
    // Reads 8 KiB blocks until read returns 0. That alone cannot tell end of file from a read
    // error, hence the failed() check after it.
    for (std::size_t got; (got = file->read(block)) > 0;) crc.update(std::span(block).first(got));
    if (file->failed()) return KLTCP_ERR_FILEREAD;
    checksum = crc.value();
    return KLTCP_OK;
}

std::int32_t updateKlifpc(CommandLink& link, const char* localPath) {
    std::uint16_t checksum = 0;
    // A file that cannot be read for its checksum stops the update before anything is sent.
    if (const std::int32_t status = fileChecksum(localPath, checksum); status != KLTCP_OK) return status;
    // A failed upload must not be covered by a checksum written after it.
    if (const std::int32_t status = copyLocalFile(link, localPath, KlifpcProgramPath); status != KLTCP_OK) {
        return status;
    }
    const std::string text = checksumText(checksum);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
    // Sends the text with its terminating zero byte, so "29b1" goes as 5 bytes.
    return writeDeviceFile(link, KlifpcChecksumPath, {bytes, text.size() + 1});
}

// True when the device's service pack file names `number` or a later one.
bool deviceHasServicePack(CommandLink& link, std::uint32_t number) {
    std::vector<std::uint8_t> contents(DeviceServicePackFileReadSize);
    std::uint32_t length = 0;
    const std::int32_t status = readDeviceFile(link, DeviceServicePackFile, 0, contents, length);
    // KLTCP_MORE_DATA only means the file is longer than 1024 bytes, and its first line may still
    // be complete. Any other failure counts as no service pack, so one is uploaded.
    if (status != KLTCP_OK && status != KLTCP_MORE_DATA) return false;
    const auto installed = installedServicePack(std::span(contents).first(length));
    return installed && *installed >= number;
}

std::int32_t updatePackage(CommandLink& link, const char* localPath) {
    // Whatever extension the caller names, the ".fw" file beside it goes.
    const std::string firmware = std::filesystem::path(localPath).replace_extension(".fw").string();
    const auto servicePack = findServicePack(firmware);
    // Only the service pack number is compared with the device; its beta part is not.
    if (!servicePack || deviceHasServicePack(link, servicePack->number.number)) {
        return copyLocalFile(link, firmware.c_str(), PackageUploadPath);
    }
    // If the firmware upload fails, the service pack is not sent.
    if (const std::int32_t status = copyLocalFile(link, firmware.c_str(), PackageFirmwareUploadPath);
        status != KLTCP_OK) {
        return status;
    }
    return copyLocalFile(link, servicePack->file.c_str(), PackageUploadPath);
}

}  // namespace

std::int32_t updateFirmware(CommandLink& link, std::uint16_t kind, const char* localPath) {
    // Any kind other than 4 is handled as the package, so callers must check the kind first.
    return kind == KlifpcKind ? updateKlifpc(link, localPath) : updatePackage(link, localPath);
}

}  // namespace kltcp
