// A device's presence on NetBIOS: its adapter, its name and name number, and
// the sessions clients opened to it (so that a cancel datagram can end them).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kvt/devsim/device.h"
#include "netbios_calls.h"

namespace kvt::devsim::netbios {

struct Session {
    uint8_t lsn = 0;
    Name caller{};
    std::atomic<bool> ending{false};  // the device is to hang it up
};

class Station {
  public:
    explicit Station(Device& device)
        : device_(device), lana_(device.config().netbios_lana), name_(padded_name(device.name())) {}

    Device& device() const { return device_; }
    uint8_t lana() const { return lana_; }
    const Name& name() const { return name_; }
    uint8_t number() const { return number_; }
    void set_number(uint8_t number) { number_ = number; }

    std::shared_ptr<Session> open_session(uint8_t lsn, const Name& caller);
    void close_session(const std::shared_ptr<Session>& session);
    // Marks every session with `caller` for hanging up; true when there was one.
    bool end_sessions_with(const Name& caller);

  private:
    Device& device_;
    const uint8_t lana_;
    const Name name_;
    uint8_t number_ = 0;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Session>> sessions_;
};

}  // namespace kvt::devsim::netbios
