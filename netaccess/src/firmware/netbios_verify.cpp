/*
 * Verifies a device's flash against a KLB body over NetBIOS, using flash read request 0x09. The
 * version word at kVersionWordAddress must equal fileVersion before any record is checked. Then
 * each record's length in words is read back from its address and compared. The four device-owned
 * addresses are still read, so their read failures count, but they are not compared.
 */
#include "firmware/netbios_verify.h"

#include <kvt/common/klb_image.h>
#include <netvan20.h>

#include <algorithm>
#include <array>
#include <vector>

#include "firmware/klb_version.h"
#include "frame/dispatch.h"

namespace netvan::firmware {
namespace {

constexpr std::uint16_t kFlashRead = 0x09;
// Records of the device's own data (the version record, settings, long name).
constexpr std::array<std::uint16_t, 4> kDeviceOwnedRecords = {0x01E8, 0x0200, 0x0300, 0x2000};

}  // namespace

std::int32_t readFlashOverNetbios(std::int32_t session, std::uint32_t address, std::uint16_t* buffer,
                                  std::uint32_t words) {
    return netbios().request(netbiosRequest(kFlashRead, session, address, buffer, words));
}

std::int32_t verifyFlashOverNetbios(std::int32_t session, std::uint16_t fileVersion,
                                    std::span<const std::uint16_t> body) {
    std::uint16_t deviceVersion = 0;
    const std::int32_t read = readFlashOverNetbios(session, kVersionWordAddress, &deviceVersion, 1);
    if (read != 0) return read;
    if (deviceVersion != fileVersion) return ETHER_ERR_VERIFY;
    std::vector<std::uint16_t> flash;
    return kvt::walkKlbRecords(body, [&](const kvt::KlbRecord& record) -> std::int32_t {
        // One buffer is reused and sized to each record before reading.
        flash.assign(record.data.size(), 0);
        const std::int32_t words = readFlashOverNetbios(session, record.addressLow, flash.data(),
                                                        static_cast<std::uint32_t>(flash.size()));
        if (words != 0) return words;
        const bool deviceOwned = std::find(kDeviceOwnedRecords.begin(), kDeviceOwnedRecords.end(),
                                           record.addressLow) != kDeviceOwnedRecords.end();
        if (deviceOwned) return 0;
        // The lengths match, since the buffer was sized to the record.
        return std::equal(flash.begin(), flash.end(), record.data.begin()) ? 0 : ETHER_ERR_VERIFY;
    });
}

}  // namespace netvan::firmware
