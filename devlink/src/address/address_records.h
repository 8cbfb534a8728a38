// The local address list in the caller-facing record layout (LocalAddressRecord
// of kltcp20.h): records one after the other, each followed by its entries.
#pragma once

#include <cstddef>
#include <vector>

#include "address/local_address.h"

namespace kltcp {

std::size_t recordSize(const LocalAddress& address);
std::size_t recordsSize(const std::vector<LocalAddress>& addresses);

// Writes the records into `buffer` (at least recordsSize bytes, any
// alignment), every pointer pointing into the buffer.
void writeRecords(const std::vector<LocalAddress>& addresses, std::byte* buffer);

}  // namespace kltcp
