// The NetBIOS adapters of the process, indexed by LANA number, with the local
// name registered on each. Built once at load; entries 0 to 6 that have no
// adapter of their own mirror adapters with LANA numbers above 7, so callers
// that only know adapters 0 to 7 reach them.
#pragma once

#include <kvt/netbios.h>

#include <array>
#include <cstdint>
#include <mutex>

#include "netbios/ncb_primitives.h"

namespace netvan::nb {

struct AdapterEntry {
    std::uint8_t localName[NCBNAMSZ] = {};
    std::uint8_t nameStatus = 0;
    std::uint8_t lana = 0;
    std::uint8_t nameNumber = 0;
    std::uint8_t valid = 0;
};

inline constexpr std::size_t kAdapterEntries = 254;

class AdapterTable {
  public:
    // Enumerates, resets and asks every adapter for its status; an adapter
    // whose datagrams take at least 600 bytes or whose session packets are at
    // most 60000 bytes is valid.
    void build(const NcbPrimitives& primitives);
    bool anyValid() const;
    // 0 when `adapter` names a valid entry (the current adapter becomes its
    // LANA number); else 35, and an adapter below 8 still becomes current.
    std::int32_t select(std::uint8_t adapter);
    // The entry of the current adapter; a copy, since Ether_Init and
    // Ether_DeleteName may change it from another thread.
    AdapterEntry current() const;
    void storeName(const std::uint8_t (&name)[NCBNAMSZ], std::uint8_t number);
    void clearName();

  private:
    mutable std::mutex mutex_;
    std::array<AdapterEntry, kAdapterEntries> entries_{};
};

}  // namespace netvan::nb
