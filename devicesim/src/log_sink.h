#pragma once

#include <functional>
#include <string_view>

namespace kvt::devsim {

// Receives one line per event worth telling (a connection that ended badly, a socket error).
using LogSink = std::function<void(std::string_view line)>;

}  // namespace kvt::devsim
