// Exports: firmware file versions, updates and verify, the KLB loads into
// device memory, and the reboot with its wait.
#include <kvt/common/klb_image.h>
#include <netvan20.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "firmware/klb_version.h"
#include "firmware/netbios_update.h"
#include "firmware/netbios_verify.h"
#include "firmware/reboot_wait.h"
#include "firmware/staged_program.h"
#include "firmware/staging_image.h"
#include "frame/dispatch.h"

using netvan::connectionOf;
using netvan::dispatch;
using netvan::netbiosRequest;

namespace {

// Request code for the NetBIOS form of Ether_IsFirmwareUpdateValid. The TCP/IP form needs no code.
constexpr std::uint16_t kUpdateValidityRequest = 0x28;

// Keeps only the low 16 bits of the file kind for the KLTCP calls. For example, 0x00010003 becomes
// 0x0003.
std::uint16_t programKind(std::int32_t fileKind) { return static_cast<std::uint16_t>(fileKind & 0xFFFF); }

// TCP/IP: the version behind the kind's pattern in the program file.
std::int32_t programFileVersion(std::int32_t fileKind, const char* fileName, std::uint16_t& version) {
    // Written only when the KLTCP call succeeds. On failure the caller's value stays as it was,
    // and Ether_GetFileVersion has already set it to 0.
    std::uint32_t found = 0;
    const std::int32_t result = KLTCP_GetFileVersion(programKind(fileKind), fileName, &found);
    // Only the low 16 bits of the reported version are kept. For example, 0x00020105 becomes
    // 0x0105.
    if (result == 0) version = static_cast<std::uint16_t>(found & 0xFFFF);
    return result;
}

// The device's installed version is asked for first, through the exported Ether_GetKLFileVersion.
// Any error from that call is returned as it is. A version that differs from the file's version
// gives ETHER_ERR_VERSION, and the file comparison never runs. Only equal versions reach
// KLTCP_VerifyFirmware.
std::int32_t verifyOverTcpIp(std::int32_t session, std::int32_t fileKind, const char* fileName,
                             std::uint16_t fileVersion) {
    std::uint16_t installed = 0;
    const std::int32_t asked = Ether_GetKLFileVersion(session, fileKind, &installed);
    if (asked != 0) return asked;
    if (installed != fileVersion) return ETHER_ERR_VERSION;
    return KLTCP_VerifyFirmware(connectionOf(session), programKind(fileKind), fileName);
}

// Reads the whole KLB file into 16-bit words and hands them, with the file's version, to the
// NetBIOS flash comparison. A read error is returned before the device is contacted.
std::int32_t verifyOverNetbios(std::int32_t session, const char* fileName, std::uint16_t fileVersion) {
    std::vector<std::uint16_t> body;
    const std::int32_t read = kvt::readKlbFile(fileName, body);
    if (read != 0) return read;
    return netvan::firmware::verifyFlashOverNetbios(session, fileVersion, body);
}

}  // namespace

// A missing output pointer is reported as ETHER_ERR_RANGE, not ETHER_ERR_NULLARG.
extern "C" NETVAN20_API int32_t Ether_GetFileVersion(int32_t fileKind, const char* fileName, uint16_t* versionOut) {
    if (versionOut == nullptr) return ETHER_ERR_RANGE;
    *versionOut = 0;
    // The output was zeroed above, so a missing file name still leaves the caller with version 0.
    if (fileName == nullptr) return ETHER_ERR_RANGE;
    return netvan::guarded([&]() -> int32_t {
        // The transport is checked again on every call. The TCP/IP form looks up the version by
        // program kind. The NetBIOS form reads it from the file alone.
        if (netvan::tcpIpSelected()) return programFileVersion(fileKind, fileName, *versionOut);
        return netvan::firmware::versionOfFile(fileName, *versionOut);
    });
}

extern "C" NETVAN20_API int32_t Ether_GetKLFileVersion(int32_t session, int32_t fileKind, uint16_t* versionOut) {
    return netvan::guarded([&]() -> int32_t {
        // Without TCP/IP this query has no form at all. Ether_Verify reaches it only on the TCP/IP
        // path.
        if (!netvan::tcpIpSelected()) return ETHER_ERR_NOTCOMPARABLE;
        return KLTCP_GetKLFileVersion(connectionOf(session), programKind(fileKind), versionOut);
    });
}

extern "C" NETVAN20_API int32_t Ether_IsFirmwareUpdateValid(int32_t session, const int32_t* identification) {
    // Both forms are built here: the KLTCP call and the NetBIOS request carrying the session and
    // the identification pointer. dispatch decides which one runs.
    return dispatch([&] { return KLTCP_IsFirmwareUpdateValid(connectionOf(session), identification); },
                    netbiosRequest(kUpdateValidityRequest, session, identification));
}

extern "C" NETVAN20_API int32_t Ether_FirmwareUpdate(int32_t session, int32_t fileKind, const char* fileName) {
    return netvan::guarded([&]() -> int32_t {
        // The TCP/IP form gets only the low 16 bits of the kind. The NetBIOS update gets the full
        // value.
        if (netvan::tcpIpSelected()) return KLTCP_FirmwareUpdate(connectionOf(session), programKind(fileKind), fileName);
        return netvan::firmware::updateOverNetbios(session, fileKind, fileName);
    });
}

extern "C" NETVAN20_API int32_t Ether_Verify(int32_t session, int32_t fileKind, const char* fileName) {
    return netvan::guarded([&]() -> int32_t {
        std::uint16_t fileVersion = 0;
        // The file's version comes first, with Ether_GetFileVersion's own argument checks. A bad
        // file name or unreadable file fails here, before any device is contacted.
        const std::int32_t versioned = Ether_GetFileVersion(fileKind, fileName, &fileVersion);
        if (versioned != 0) return versioned;
        if (netvan::tcpIpSelected()) return verifyOverTcpIp(session, fileKind, fileName, fileVersion);
        return verifyOverNetbios(session, fileName, fileVersion);
    });
}

extern "C" NETVAN20_API int32_t Ether_FirmwareUpdateEx(int32_t session, int32_t /*reserved*/, const char* fileName) {
    if (fileName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&]() -> int32_t {
        // The staging image is held by unique_ptr, so it is freed on every return and on an
        // exception.
        auto image = std::make_unique<netvan::firmware::StagingImage>();
        std::vector<std::uint16_t> body;
        const std::int32_t read = kvt::readKlbFile(fileName, body);
        if (read != 0) return read;
        // The steps run in order: read, stage, program. Each one stops the chain on a nonzero
        // result, so a failed read or stage never reaches the device.
        const std::int32_t staged = netvan::firmware::stageBody(body, *image);
        if (staged != 0) return staged;
        return netvan::firmware::programStagedImage(session, *image);
    });
}

extern "C" NETVAN20_API int32_t Ether_WriteKLBToTarget(int32_t session, const char* fileName, uint32_t kind,
                                                       uint32_t baseAddress) {
    if (fileName == nullptr) return ETHER_ERR_NULLARG;
    return netvan::guarded([&]() -> int32_t {
        std::vector<std::uint16_t> body;
        const std::int32_t read = kvt::readKlbFile(fileName, body);
        if (read != 0) return read;
        // Every record goes through KLTCP_WriteBlock whatever transport is selected. Each write's
        // result is returned to walkKlbRecords.
        return kvt::walkKlbRecords(body, [&](const kvt::KlbRecord& record) {
            // The two 16-bit halves are joined, then offset by baseAddress with unsigned
            // wraparound. For example, high 0x0001 and low 0x2000 give 0x00012000, and base
            // 0x00100000 then gives 0x00112000.
            const std::uint32_t address = record.addressLow | (std::uint32_t{record.addressHigh} << 16);
            return KLTCP_WriteBlock(connectionOf(session), baseAddress + address, record.data.data(),
                                    static_cast<std::uint32_t>(record.data.size()), kind);
        });
    });
}

extern "C" NETVAN20_API int32_t Ether_Reboot(int32_t session, const char* deviceName, uint32_t timeoutMs) {
    if (deviceName == nullptr) return ETHER_ERR_NULLARG;
    // The timeout is passed through unchanged. The wait itself happens inside rebootAndWait.
    return netvan::guarded([&] { return netvan::firmware::rebootAndWait(session, deviceName, timeoutMs); });
}
