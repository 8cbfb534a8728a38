// The simulated devices' side of device administration by datagram: network
// file entries (7, answered by 8; 9 by 10), small files (12 by 13), soft boot
// (14 by 15), long name set and read (16 by 17, 18 by 19), and the interface
// parameter exchange (22 by 23) of devices with `parameter_exchange`. A
// device answers only requests that carry its (announced) name, compared
// without regard to case; older devices do not know the parameter exchange.
// What the requests change is kept in the device's files (device_files.h);
// the long name is the device's own, shared with the TCP long name command.
//
// Tests take hold of the handlers through the control that
// add_admin_datagrams returns: answers that carry another sequence number or
// a PC address that is not the requester's, the size of the parameter
// answers, a record of the requests received, and the soft boots.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kvt/devsim/dispatch.h"
#include "network_file.h"

namespace kvt::devsim {

class Device;

namespace admin {

// Results a device answers.
inline constexpr int16_t kAdminOk = 0;
inline constexpr int16_t kAdminNotFound = -3281;  // no such file or entry
inline constexpr int16_t kAdminRefused = -3285;   // a request the device cannot carry out

// The most payload bytes of a parameter answer (512 bytes read by the PC).
inline constexpr size_t kMaxParameterAnswerPayload = 479;

struct AdminFaults {
    bool wrong_sequence = false;  // answers carry the request's sequence number + 1
    bool foreign_pc = false;      // answers name 192.0.2.1, which is no PC's address here
    // Parameter answers carry at most this many payload bytes, in pieces with
    // continuation markers beyond (at least 16).
    size_t parameter_payload = kMaxParameterAnswerPayload;
};

}  // namespace admin

class AdminDatagrams {
  public:
    struct Received {
        uint16_t message_type = 0;
        std::vector<uint8_t> bytes;
    };

    void set_faults(const Device& device, const admin::AdminFaults& faults);
    admin::AdminFaults faults(const Device& device) const;

    // Recording of requests (off at first: it keeps whole requests, the PPP
    // password among them).
    void record(bool on);
    std::vector<Received> received(const Device& device) const;
    void forget_received();

    uint32_t soft_boots(const Device& device) const;

    // ---- used by the handlers (on the simulator's datagram thread) ----
    // A request for this device: recorded when recording is on; the first one
    // of a run creates the device's missing administration files.
    void take(const Device& device, const Datagram& request);
    void note_soft_boot(const Device& device);

    // The change of a network file begun by a first write and not yet ended;
    // the stored file when there is none.
    admin::NetworkFile pending_or_stored(const Device& device, const std::string& file);
    void keep_pending(const Device& device, const std::string& file, admin::NetworkFile contents);
    void drop_pending(const Device& device, const std::optional<std::string>& file);

    // A write the device answered, so that a repeat of it (the PC's next
    // attempt, or a copy from a second local address) gets the same answer
    // without being carried out twice.
    struct AnsweredWrite {
        uint32_t pc_net = 0;
        uint16_t pc_port = 0;
        uint16_t sequence = 0;
        int16_t result = 0;
    };
    std::optional<int16_t> repeated_write(const Device& device, const AnsweredWrite& write) const;
    void remember_write(const Device& device, const AnsweredWrite& write);

  private:
    struct PerDevice {
        admin::AdminFaults faults;
        bool prepared = false;
        uint32_t soft_boots = 0;
        std::vector<Received> received;
        std::map<std::string, admin::NetworkFile> pending;
        std::optional<AnsweredWrite> last_write;
    };

    mutable std::mutex mutex_;
    bool recording_ = false;
    std::map<const Device*, PerDevice> devices_;
};

// Adds the administration handlers to `dispatcher` (replacing earlier ones
// for the same types) and returns their control.
std::shared_ptr<AdminDatagrams> add_admin_datagrams(Dispatcher& dispatcher);

}  // namespace kvt::devsim
