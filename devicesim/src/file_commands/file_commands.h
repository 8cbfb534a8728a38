// The file commands of the simulated devices, answered from each device's
// file system (its sandbox): file write (4096, no answer), file read (4097,
// answered in pieces of at most 8186 bytes), program file version (4098) and
// the firmware update validity query (40).
//
// Tests take hold of the commands through the control that
// add_file_commands returns: file faults per device (a file that vanishes
// while it is read, a piece shorter than announced), the answer to command 40
// and, when switched on, a record of every request as the device received it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

class Device;

inline constexpr uint16_t kFileWriteCommand = 4096;
inline constexpr uint16_t kFileReadCommand = 4097;
inline constexpr uint16_t kFileVersionCommand = 4098;
inline constexpr uint16_t kUpdateValidityCommand = 40;

// Read answers: the status of each piece and the most data a piece carries.
inline constexpr int16_t kPieceMoreFollows = -3276;
inline constexpr int16_t kPieceBufferFull = -3266;  // the wanted bytes went out, the file goes on
inline constexpr int16_t kPieceEndOfFile = -3260;   // the file ended before the wanted bytes
inline constexpr int16_t kPieceDone = 0;            // the wanted bytes went out up to the end of the file
inline constexpr int16_t kFileNotFound = -3281;
inline constexpr uint32_t kMaxPieceData = 8186;

struct FileFaults {
    // The file being read is removed after this many pieces of a read answer.
    std::optional<uint32_t> vanish_after_pieces;
    // The last piece of every read answer announces this many bytes more than
    // it carries; the connection stays open, so the reader has to time out.
    uint32_t short_by = 0;
};

// One request as a device received it, and what it answered to a read.
struct ReceivedRequest {
    uint16_t command = 0;
    std::vector<uint8_t> bytes;           // header and the data behind it
    std::vector<uint32_t> piece_lengths;  // file read: the lengths the pieces announced
};

class FileCommands {
  public:
    void set_faults(const Device& device, const FileFaults& faults);
    FileFaults faults(const Device& device) const;

    // What the device answers to command 40 (0 unless set).
    void set_update_validity_answer(const Device& device, int16_t answer);
    int16_t update_validity_answer(const Device& device) const;

    // Recording of requests (off at first; it keeps whole file contents).
    void record(bool on);
    bool recording() const;
    void note(const Device& device, ReceivedRequest request);
    std::vector<ReceivedRequest> received(const Device& device) const;
    void forget_received();

  private:
    struct PerDevice {
        FileFaults faults;
        int16_t update_validity_answer = 0;
        std::vector<ReceivedRequest> received;
    };
    mutable std::mutex mutex_;
    bool recording_ = false;
    std::map<const Device*, PerDevice> devices_;
};

// Adds the file command handlers to `dispatcher` (replacing earlier ones for
// the same codes) and returns their control.
std::shared_ptr<FileCommands> add_file_commands(Dispatcher& dispatcher);

// The device's service pack file "/etc/kvt-servicepack" with the first line
// "SERVICEPACK20 = <number>" (set_service_pack) or any contents
// (put_service_pack_file). False when the file cannot be written.
bool set_service_pack(const Device& device, uint32_t number);
bool put_service_pack_file(const Device& device, std::string_view contents);

}  // namespace kvt::devsim
