#include "command_channels.h"

namespace kvt::devsim {

void add_command_channels(Dispatcher&) {}

}  // namespace kvt::devsim
