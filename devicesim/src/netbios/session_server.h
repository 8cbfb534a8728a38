// A device's side of one NetBIOS session: it takes each request message,
// hands it to the request's handler and sends the answers, with the
// device's session faults applied, until the client hangs up, the session
// breaks, a request cannot be served or the simulator stops. Then the device
// hangs up.
#pragma once

#include <memory>

#include "../log_sink.h"
#include "../stop_signal.h"
#include "kvt/devsim/dispatch.h"
#include "station.h"

namespace kvt::devsim::netbios {

struct ServiceContext {
    const Dispatcher& dispatcher;
    StopSignal& stop;
    LogSink log;
};

void serve_session(Station& station, const std::shared_ptr<Session>& session, const ServiceContext& context);

}  // namespace kvt::devsim::netbios
