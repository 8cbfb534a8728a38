/*
 * Guards the address list with its mutex. The accessors that take a lock assert it is a lock on
 * this book's own mutex. find and copyRecords lock for themselves and hand back a copy or written
 * bytes, so nothing they return refers to the list once the lock is released.
 */
#include "address/local_address_book.h"

#include <kltcp20.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "address/address_records.h"

namespace kltcp {

const std::vector<LocalAddress>& LocalAddressBook::addresses([[maybe_unused]] const Lock& held) const {
    assert(held.mutex() == &mutex_ && held.owns_lock());
    return addresses_;
}

void LocalAddressBook::replace([[maybe_unused]] const Lock& held, std::vector<LocalAddress> addresses) {
    assert(held.mutex() == &mutex_ && held.owns_lock());
    addresses_ = std::move(addresses);
}

bool LocalAddressBook::contains(std::uint32_t addressNet) {
    return find(addressNet).has_value();
}

std::optional<LocalAddress> LocalAddressBook::find(std::uint32_t addressNet) {
    Lock held = lock();
    auto it = std::find_if(addresses_.begin(), addresses_.end(), [addressNet](const LocalAddress& address) {
        return address.addressNet == addressNet;
    });
    if (it == addresses_.end()) return std::nullopt;
    return *it;
}

std::int32_t LocalAddressBook::copyRecords(void* buffer, std::uint32_t* size) {
    // A null buffer with *size 0 is a size query: it returns KLTCP_ERR_BUFSIZE with the needed
    // size, or 0 when the list is empty.
    if (size == nullptr || (buffer == nullptr && *size != 0)) return KLTCP_ERR_NULLARG;
    Lock held = lock();
    const std::size_t needed = recordsSize(addresses_);
    if (*size < needed) {
        *size = static_cast<std::uint32_t>(needed);
        return KLTCP_ERR_BUFSIZE;
    }
    if (buffer == nullptr) return KLTCP_OK;
    if (addresses_.empty()) {
        // No records: the chain ends at once, as far as the buffer has room.
        std::memset(buffer, 0, std::min<std::size_t>(*size, sizeof(LocalAddressRecord*)));
        return KLTCP_OK;
    }
    // The lock taken above is still held, so the list written matches the size just checked.
    writeRecords(addresses_, static_cast<std::byte*>(buffer));
    return KLTCP_OK;
}

}  // namespace kltcp
