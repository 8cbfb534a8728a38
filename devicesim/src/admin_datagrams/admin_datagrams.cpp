#include "admin_datagrams.h"

namespace kvt::devsim {

void add_admin_datagrams(Dispatcher&) {}

}  // namespace kvt::devsim
