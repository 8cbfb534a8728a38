#include "session_commands.h"

namespace kvt::devsim {

void add_session_commands(Dispatcher&) {}

}  // namespace kvt::devsim
