// The AddressMonitor thread: asks the socket library to report the next change
// of the PC's address list, rescans the local addresses, waits for the report,
// and starts again until it is stopped. Errors never end it: it retries after
// 100 ms.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "net/socket_calls.h"

namespace kltcp {

class AddressMonitor {
  public:
    // `rescan` is called once per pass; it gives up early when the stop flag
    // it is handed becomes set.
    using Rescan = std::function<void(const std::atomic<bool>& stopFlag)>;

    AddressMonitor(SocketCalls& calls, Rescan rescan);
    ~AddressMonitor();
    AddressMonitor(const AddressMonitor&) = delete;
    AddressMonitor& operator=(const AddressMonitor&) = delete;

    // False when the thread cannot be created.
    bool start();
    // Sets the stop flag and waits for the thread, which notices the flag
    // within one 100-ms step.
    void stop();
    bool running() const { return thread_.joinable(); }

  private:
    void run();
    // One pass: request, rescan, wait for the report.
    void pass();
    void pause();

    SocketCalls& calls_;
    Rescan rescan_;
    std::atomic<bool> stopFlag_{false};
    std::thread thread_;
};

}  // namespace kltcp
