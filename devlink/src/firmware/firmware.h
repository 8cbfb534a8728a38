// Bringing device software onto a device and checking it: the PC-interface
// program KLIFPC1 (kind 4) goes to "\klifpc1.exe" with its checksum beside
// it; the main software package (kinds 5 to 10) goes to "/var/tmp/zorf.tgz",
// with a service pack when the device lacks it. The device installs what it
// finds there. Kinds must be valid (isProgramKind) and device paths checked.
#pragma once

#include <cstdint>
#include <string_view>

#include "commands/command_link.h"

namespace kltcp {

// KLTCP_FirmwareUpdate. Kind 4: KLTCP_ERR_FILEOPEN / KLTCP_ERR_FILEREAD when
// the file cannot be opened / read for its checksum, the upload's failure,
// else the status of the checksum write. Kinds 5 to 10: the status of the
// first upload that fails, or of the last.
std::int32_t updateFirmware(CommandLink& link, std::uint16_t kind, const char* localPath);

// KLTCP_Verify: KLTCP_OK when the device file equals the local file byte for
// byte; KLTCP_ERR_MISMATCH when not (also for an empty local file);
// KLTCP_ERR_FILEOPEN / KLTCP_ERR_NOTFOUND when the local file cannot be opened
// / sized or read; a read failure of the device file.
std::int32_t verifyDeviceFile(CommandLink& link, const char* localPath, std::string_view devicePath);

// KLTCP_VerifyFirmware: verifyDeviceFile against the installed program
// ("\klifpc1.exe", or "/opt/kvt/zorfixd.new" for the package).
std::int32_t verifyFirmware(CommandLink& link, std::uint16_t kind, const char* localPath);

// KLTCP_IsFirmwareUpdateValid: the low 16 bits of each of the 8 values go to
// the device; its signed 16-bit answer, or a transfer status.
std::int32_t askUpdateValidity(CommandLink& link, const std::int32_t* identification);

}  // namespace kltcp
