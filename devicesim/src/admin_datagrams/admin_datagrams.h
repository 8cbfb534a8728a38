// The simulated devices' side of the device administration datagrams (file entries, small files, soft boot, long name, interface parameter exchange).
#pragma once

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

void add_admin_datagrams(Dispatcher& dispatcher);

}  // namespace kvt::devsim
