// The PC's local address list and its mutex B. The rescan holds B (after A)
// while it replaces the list and re-opens the registrations' sockets; readers
// take B only.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "address/local_address.h"

namespace kltcp {

class LocalAddressBook {
  public:
    using Lock = std::unique_lock<std::mutex>;

    // Takes mutex B (without time limit).
    Lock lock() { return Lock(mutex_); }

    // With B held (the lock proves it).
    const std::vector<LocalAddress>& addresses(const Lock& held) const;
    void replace(const Lock& held, std::vector<LocalAddress> addresses);

    // These take B themselves.
    bool contains(std::uint32_t addressNet);
    std::optional<LocalAddress> find(std::uint32_t addressNet);
    // The list in the caller-facing record layout: 0, -7 with the needed size
    // in *size, or -9 (see KLTCP_GetAdapterInfoList).
    std::int32_t copyRecords(void* buffer, std::uint32_t* size);

  private:
    std::mutex mutex_;
    std::vector<LocalAddress> addresses_;
};

}  // namespace kltcp
