// A device's side of one NetBIOS session: it takes each request message,
// hands it to the request's handler and sends the answers, with the
// device's session faults applied, until the client hangs up, the session
// breaks, a request cannot be served or the simulator stops. Then the device
// hangs up.
#pragma once

#include <functional>
#include <memory>
#include <utility>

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

// Tells once that a serving thread has its first command waiting (or ended
// before), so that the service is only reported started when it listens.
class Ready {
  public:
    explicit Ready(std::function<void()> tell) : tell_(std::move(tell)) {}
    ~Ready() { now(); }
    Ready(const Ready&) = delete;
    Ready& operator=(const Ready&) = delete;
    void now() {
        if (tell_) std::exchange(tell_, {})();
    }

  private:
    std::function<void()> tell_;
};

void serve_session(Station& station, const std::shared_ptr<Session>& session, const ServiceContext& context);

}  // namespace kvt::devsim::netbios
