// The three datagram exchanges of the NetBIOS transport (status, session
// cancel, group search) and the name deletion. Each runs on one control
// block of the process; a mutex per kind keeps two callers from overlapping
// on it (a second caller waits for the first).
#pragma once

#include <kltcp20.h>
#include <kvt/netbios.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

#include "netbios/adapter_table.h"
#include "netbios/ncb_primitives.h"
#include "netbios/reply_parsers.h"

namespace netvan::nb {

inline constexpr char kDeviceGroup[] = "MikroNodyraGroup";

class DatagramExchanges {
  public:
    DatagramExchanges(const NcbPrimitives& primitives, AdapterTable& adapters)
        : primitives_(primitives), adapters_(adapters) {}

    // The status datagram 0x19, up to 5 attempts of 100 ms; 0 with the
    // device link's status record filled, -4 without an accepted answer, or
    // a NetBIOS return code.
    std::int32_t status(const char* deviceName, std::span<std::uint8_t, kLinkStatusRecordBytes> record);
    // The cancel datagram 5 for `session`: the device's negated answer word,
    // 1 when none came, or the send's return code.
    std::int32_t cancelSession(std::uint8_t session, const char* deviceName);
    // The search datagram 1 to the device group; fills `entries` (each name
    // once) and returns how many.
    std::int32_t search(KLTCP_SEARCH_ENTRY* entries, std::int32_t maxCount);
    // Deletes the name of the current adapter (asynchronous, waited 1000 ms):
    // the return code, or 15 while still pending.
    std::int32_t deleteName();

  private:
    // Cancels a pending receive and waits until the platform let go of it.
    void cancelAndSettle(NCB& ncb);

    const NcbPrimitives& primitives_;
    AdapterTable& adapters_;
    std::mutex statusMutex_, cancelMutex_, searchMutex_, deleteMutex_;
    NCB statusNcb_{}, cancelNcb_{}, searchNcb_{}, deleteNcb_{};
    std::array<std::uint8_t, kStatusAnswerBytes> statusAnswer_{};
    std::array<std::uint8_t, 3> cancelAnswer_{};
    std::array<std::uint8_t, 50> searchAnswer_{};
};

}  // namespace netvan::nb
