// Where firmware uploads go on the device.
#pragma once

namespace kltcp {

inline constexpr const char* KlifpcProgramPath = "\\klifpc1.exe";
inline constexpr const char* KlifpcChecksumPath = "\\klifpc1.chk";
inline constexpr const char* PackageUploadPath = "/var/tmp/zorf.tgz";
// The firmware that goes with a service pack ("/var/tmp/zorf" with ".fw").
inline constexpr const char* PackageFirmwareUploadPath = "/var/tmp/zorf.fw";
// The package program being installed, checked by KLTCP_VerifyFirmware.
inline constexpr const char* PackageVerifyPath = "/opt/kvt/zorfixd.new";

}  // namespace kltcp
