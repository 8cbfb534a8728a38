// The adapter list and network parameters of the platform (libkvtplatform's
// classic adapter interface), read with the buffer rules the platform expects.
#pragma once

#include "address/adapter_source.h"

namespace kltcp {

AdapterSource& platformAdapterSource();

}  // namespace kltcp
